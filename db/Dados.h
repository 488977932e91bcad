#pragma once
// The data module: the program's whole access to the host database.

#include "DataAccess.h"

#include <functional>

/// Receives the after-scroll events of the two list queries (the main window implements it).
class ListScrollListener {
public:
    virtual ~ListScrollListener() = default;
    /// The current row of QPessoa changed (or the handler was called directly).
    virtual void pessoaScrolled(db::Dataset *dataSet) = 0;
    /// The current row of QTabela changed (or the handler was called directly).
    virtual void tabelaScrolled(db::Dataset *dataSet) = 0;
};

/// The data module: one connection, one transaction, the browsing datasets, the history table
/// and a scratch query for statements.
class TDM : public QObject {
    Q_OBJECT
public:
    /// Builds every component with its load-time settings; connects nothing.
    explicit TDM(QObject *parent = nullptr);
    ~TDM() override;

    // Declaration order matters: members are destroyed in reverse, so the transaction
    // (committing what is pending: its default action is a commit) goes before the connection.
    db::Connection BD;
    db::Transaction Transaction;
    db::Query QPessoa;
    db::Query QTabela;
    db::Query QGeral;
    db::Table Usuario;
    db::Table Unificacao;
    db::Table Cidade;
    db::DataSource Ds_Pessoa;
    db::DataSource Ds_Tabela;
    db::DataSource Ds_Unificacao;

    /// Creation handler: builds the location from the configuration, connects (user and
    /// password from the program's own settings file, dialect 3, no prompt).
    void DataModuleCreate();
    /// Connection handler: history-table bootstrap, then opens Unificacao, Cidade, Usuario, QPessoa.
    void BDAfterConnect();
    /// After-scroll handler of QPessoa: passes the event on to the scroll listener, when set.
    void QPessoaAfterScroll(db::Dataset *dataSet);
    /// After-scroll handler of QTabela: passes the event on to the scroll listener, when set.
    void QTabelaAfterScroll(db::Dataset *dataSet);

    /// Where the after-scroll handlers send their work (the main window); may be null.
    void setScrollListener(ListScrollListener *l) { m_listener = l; }

private:
    ListScrollListener *m_listener = nullptr;
};

/// The process-wide data module; set as soon as it is allocated, before DataModuleCreate runs.
extern TDM *DM;

/// The database location: ServerName ":" path "tov.gdb", or only the path when ServerName is empty.
QString BuildDatabaseLocation(const QString &serverName, const QString &databasePath);
