#include "Statements.h"

void ExecuteStatements(const StatementList &statements, db::Query &query) {
    const qsizetype count = statements.size();
    for (qsizetype i = 0; i < count; ++i) {
        query.setSql(statements.at(i));
        // Not a SELECT, so opening runs it inside the query's transaction. A failure leaves the
        // statement in the query's text for whoever handles the error.
        query.open();
        query.clearSql();
    }
}

bool TableExists(db::Connection &connection, const QString &name) {
    const QStringList names = connection.tableNames();
    for (const QString &table : names)
        if (table.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

StatementList BuildHistoryTableScript() {
    return StatementList{QStringLiteral("CREATE TABLE UNIFICACAO(UNI_DATA") + u'\t' +
                         QStringLiteral("DATE,UNI_HORA") + u'\t' + QStringLiteral("TIME,UNI_LOG") + u'\t' +
                         QStringLiteral("BLOB SUB_TYPE TEXT SEGMENT SIZE 80,USU_CODIGO") + u'\t' +
                         QStringLiteral("SMALLINT,UNI_TABELA CHAR(1));")};
}
