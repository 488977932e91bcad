#include "CliOptions.h"

#include "BatchFile.h"
#include "engine/operators/Operators.h"

#include <QCommandLineParser>
#include <QRegularExpression>

namespace {

const QString ProgramName = QStringLiteral("unificacao-cli");
const QString Version = QStringLiteral(UNIFICACAO_VERSION);

struct OptionNames {
    QString name;
    bool hasValue;
};

const QList<OptionNames> &allOptions()
{
    static const QList<OptionNames> options = {
        {QStringLiteral("windows-dir"), true}, {QStringLiteral("log-dir"), true},
        {QStringLiteral("json"), false},       {QStringLiteral("kind"), true},
        {QStringLiteral("principal"), true},   {QStringLiteral("duplicates"), true},
        {QStringLiteral("operator"), true},    {QStringLiteral("dry-run"), false},
        {QStringLiteral("continue"), false},   {QStringLiteral("help"), false},
        {QStringLiteral("version"), false},    {QStringLiteral("report"), true},
        {QStringLiteral("min-score"), true},
    };
    return options;
}

/// The options each sub-command takes besides the common ones.
QStringList ownOptions(CliCommand command)
{
    switch (command) {
    case CliCommand::Impact:
        return {QStringLiteral("kind"), QStringLiteral("principal"), QStringLiteral("duplicates")};
    case CliCommand::Unify:
        return {QStringLiteral("kind"), QStringLiteral("principal"), QStringLiteral("duplicates"),
                QStringLiteral("operator")};
    case CliCommand::Batch:
        return {QStringLiteral("operator"), QStringLiteral("dry-run"), QStringLiteral("continue")};
    case CliCommand::Undo:
        return {QStringLiteral("report"), QStringLiteral("operator")};
    case CliCommand::History:
        return {QStringLiteral("kind")};
    case CliCommand::Candidates:
        return {QStringLiteral("kind"), QStringLiteral("min-score")};
    default:
        return {};
    }
}

/// Options a sub-command takes without requiring them.
bool optional(CliCommand command, const QString &name)
{
    return name == QLatin1String("dry-run") || name == QLatin1String("continue") || name == QLatin1String("min-score")
        || (command == CliCommand::History && name == QLatin1String("kind"));
}

const QStringList CommonOptions = {QStringLiteral("windows-dir"), QStringLiteral("log-dir"), QStringLiteral("json")};

QString commandName(CliCommand command)
{
    switch (command) {
    case CliCommand::Impact:
        return QStringLiteral("impact");
    case CliCommand::Unify:
        return QStringLiteral("unify");
    case CliCommand::Batch:
        return QStringLiteral("batch");
    case CliCommand::Undo:
        return QStringLiteral("undo");
    case CliCommand::History:
        return QStringLiteral("history");
    case CliCommand::Candidates:
        return QStringLiteral("candidates");
    default:
        return QString();
    }
}

/// The lowest score of --min-score: a whole number in the range of the scores.
bool readMinScore(const QString &text, int &score)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,3}$"));
    if (!digits.match(text).hasMatch())
        return false;
    score = text.toInt();
    return score >= LowestCandidateScore && score <= HighestCandidateScore;
}

/// The parser's own complaint, in the operator's language.
QString parserError(const QCommandLineParser &parser)
{
    if (!parser.unknownOptionNames().isEmpty())
        return QStringLiteral("opção desconhecida: %1").arg(parser.unknownOptionNames().first());
    static const QRegularExpression missing(QStringLiteral("Missing value after '([^']*)'"));
    const auto match = missing.match(parser.errorText());
    if (match.hasMatch())
        return QStringLiteral("falta o valor depois de %1").arg(match.captured(1));
    return parser.errorText();
}

QString dashed(const QString &name)
{
    return QStringLiteral("--") + name;
}

} // namespace

bool ParseCliArguments(const QStringList &arguments, const QStringList &kindNames, CliRequest &request,
                       QString &error)
{
    request = CliRequest();
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const OptionNames &option : allOptions())
        parser.addOption(option.hasValue ? QCommandLineOption(option.name, QString(), QStringLiteral("valor"))
                                         : QCommandLineOption(option.name));
    parser.addOption(QCommandLineOption(QStringLiteral("h")));
    parser.addOption(QCommandLineOption(QStringLiteral("v")));
    if (!parser.parse(QStringList{ProgramName} + arguments)) {
        error = parserError(parser);
        return false;
    }
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("h"))) {
        request.command = CliCommand::Help;
        return true;
    }
    if (parser.isSet(QStringLiteral("version")) || parser.isSet(QStringLiteral("v"))) {
        request.command = CliCommand::Version;
        return true;
    }

    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty()) {
        error = QStringLiteral("falta o comando: impact, unify, batch, undo, history ou candidates");
        return false;
    }
    const QString &command = positional.first();
    if (command == QLatin1String("impact")) {
        request.command = CliCommand::Impact;
    } else if (command == QLatin1String("unify")) {
        request.command = CliCommand::Unify;
    } else if (command == QLatin1String("batch")) {
        request.command = CliCommand::Batch;
    } else if (command == QLatin1String("undo")) {
        request.command = CliCommand::Undo;
    } else if (command == QLatin1String("history")) {
        request.command = CliCommand::History;
    } else if (command == QLatin1String("candidates")) {
        request.command = CliCommand::Candidates;
    } else {
        error = QStringLiteral("comando desconhecido \"%1\" (use impact, unify, batch, undo, history ou candidates)")
                    .arg(command);
        return false;
    }
    const qsizetype expectedPositional = request.command == CliCommand::Batch ? 2 : 1;
    if (positional.size() < expectedPositional) {
        error = QStringLiteral("falta o arquivo do lote: batch ARQUIVO --operator CÓDIGO");
        return false;
    }
    if (positional.size() > expectedPositional) {
        error = QStringLiteral("argumento a mais: %1").arg(positional.at(expectedPositional));
        return false;
    }

    // Every option at most once, and only where the sub-command uses it: a script that says
    // --dry-run to unify must not be taken at its word by running for real.
    const QStringList allowed = CommonOptions + ownOptions(request.command);
    for (const OptionNames &option : allOptions()) {
        if (!parser.isSet(option.name))
            continue;
        if (!allowed.contains(option.name)) {
            error = QStringLiteral("a opção %1 não vale para o comando %2")
                        .arg(dashed(option.name), commandName(request.command));
            return false;
        }
        if (option.hasValue && parser.values(option.name).size() > 1) {
            error = QStringLiteral("a opção %1 foi dada mais de uma vez").arg(dashed(option.name));
            return false;
        }
    }
    for (const QString &name : {QStringLiteral("windows-dir"), QStringLiteral("log-dir")}) {
        if (parser.isSet(name) && parser.value(name).isEmpty()) {
            error = QStringLiteral("diretório vazio em %1").arg(dashed(name));
            return false;
        }
    }
    request.windowsDir = parser.value(QStringLiteral("windows-dir"));
    request.logDir = parser.value(QStringLiteral("log-dir"));
    request.json = parser.isSet(QStringLiteral("json"));

    for (const QString &name : ownOptions(request.command)) {
        if (!optional(request.command, name) && !parser.isSet(name)) {
            error = QStringLiteral("falta a opção %1 para o comando %2").arg(dashed(name), commandName(request.command));
            return false;
        }
    }

    if (request.command == CliCommand::Undo) {
        request.reportFile = parser.value(QStringLiteral("report"));
        if (request.reportFile.trimmed().isEmpty()) {
            error = QStringLiteral("nome de relatório vazio em --report");
            return false;
        }
    }
    if (request.command == CliCommand::History) {
        request.historyKind = parser.value(QStringLiteral("kind"));
        if (parser.isSet(QStringLiteral("kind")) && !kindNames.contains(request.historyKind)) {
            error = QStringLiteral("tipo desconhecido \"%1\" (use %2)").arg(request.historyKind, KindNameList(kindNames));
            return false;
        }
    }

    if (request.command == CliCommand::Candidates) {
        request.candidatesKind = parser.value(QStringLiteral("kind"));
        if (!kindNames.contains(request.candidatesKind)) {
            error = QStringLiteral("tipo desconhecido \"%1\" (use %2)").arg(request.candidatesKind, KindNameList(kindNames));
            return false;
        }
        const QString minScore = parser.value(QStringLiteral("min-score"));
        if (parser.isSet(QStringLiteral("min-score")) && !readMinScore(minScore.trimmed(), request.minScore)) {
            error = QStringLiteral("pontuação mínima inválida \"%1\" em --min-score: um número inteiro de %2 a %3")
                        .arg(minScore)
                        .arg(LowestCandidateScore)
                        .arg(HighestCandidateScore);
            return false;
        }
        return true;
    }

    if (request.command != CliCommand::Batch && request.command != CliCommand::Undo
        && request.command != CliCommand::History
        && !ReadGroup(parser.value(QStringLiteral("kind")), parser.value(QStringLiteral("principal")),
                      parser.value(QStringLiteral("duplicates")), kindNames, request.group, error))
        return false;

    if (request.command != CliCommand::Impact && request.command != CliCommand::History) {
        request.operatorCode = parser.value(QStringLiteral("operator"));
        // As in the confirmation dialog, whose code box takes two digits and nothing else.
        if (!IsCodeBoxText(request.operatorCode)) {
            error = QStringLiteral("código de operador inválido \"%1\": são um ou dois algarismos")
                        .arg(request.operatorCode);
            return false;
        }
    }
    if (request.command == CliCommand::Batch) {
        request.batchFile = positional.at(1);
        request.dryRun = parser.isSet(QStringLiteral("dry-run"));
        request.keepGoing = parser.isSet(QStringLiteral("continue"));
    }
    return true;
}

QString CliVersionText()
{
    return ProgramName + u' ' + Version;
}

QString CliHelpText(const QStringList &kindNames)
{
    return QStringLiteral(
               "Uso: unificacao-cli COMANDO [OPÇÕES]\n"
               "\n"
               "Unificação de registros duplicados no banco do KEPO, sem janela: a mesma unificação da\n"
               "janela (mesmas instruções, mesma transação, mesma linha de histórico e mesmo relatório).\n"
               "\n"
               "Comandos:\n"
               "  impact --kind TIPO --principal CÓDIGO --duplicates CÓDIGO[,CÓDIGO...]\n"
               "      Mostra, por instrução, a tabela, a coluna, a ação e as linhas atingidas, os totais e\n"
               "      as referências não cobertas. Não altera nada.\n"
               "  unify --kind TIPO --principal CÓDIGO --duplicates CÓDIGO[,CÓDIGO...] --operator CÓDIGO\n"
               "      Unifica as duplicatas no principal e mostra o nome do arquivo de relatório.\n"
               "  batch ARQUIVO --operator CÓDIGO [--dry-run] [--continue]\n"
               "      Uma unificação por linha do arquivo, cada uma com a sua transação, linha de\n"
               "      histórico e relatório. Para na primeira linha com erro, a menos que --continue seja\n"
               "      dado; as linhas já unificadas continuam unificadas. --dry-run mostra o impacto de\n"
               "      cada linha e não altera nada.\n"
               "  undo --report RELATÓRIO --operator CÓDIGO\n"
               "      Desfaz a unificação do arquivo de relatório (o nome, com ou sem o diretório) e mostra\n"
               "      o nome do relatório do desfazimento. Recusa, sem alterar nada, e diz por quê, quando\n"
               "      a unificação já foi desfeita ou não pode mais voltar exatamente como era.\n"
               "  history [--kind TIPO]\n"
               "      Lista as unificações do histórico (data, hora, tipo, operador, relatório quando\n"
               "      conhecido) e se cada uma ainda pode ser desfeita. Não altera nada.\n"
               "  candidates --kind TIPO [--min-score PONTUAÇÃO]\n"
               "      Procura registros do tipo que parecem duplicados e mostra os grupos como um arquivo de\n"
               "      lote: uma linha por grupo, com o principal sugerido (o que tem mais referências) e as\n"
               "      duplicatas; a pontuação, os motivos, os nomes e as referências de cada registro vão\n"
               "      em linhas de comentário. Revise o arquivo antes de usá-lo com batch. --min-score (de 1\n"
               "      a 100) deixa de fora os grupos de pontuação menor. Não pede a senha do operador e não\n"
               "      altera nada.\n"
               "\n"
               "Opções de todos os comandos:\n"
               "  --windows-dir DIRETÓRIO  onde estão kepo.ini e unificacao.ini\n"
               "  --log-dir DIRETÓRIO      onde ficam os arquivos de relatório\n"
               "  --json                   saída em JSON na saída padrão, em vez do texto\n"
               "  -h, --help               mostra esta ajuda\n"
               "  -v, --version            mostra a versão\n"
               "\n"
               "TIPO: %1.\n"
               "\n"
               "Arquivo do lote: texto em UTF-8 ou Windows-1252 (reconhecido sozinho), campos separados\n"
               "por \";\", primeira linha o cabeçalho \"%2\", duplicatas separadas por\n"
               "vírgula. Linhas em branco e linhas que começam com \"#\" são ignoradas. Exemplo:\n"
               "  %2\n"
               "  pessoa;15;23,24\n"
               "  nacionalidade;3;7\n"
               "\n"
               "Autenticação: primeiro o código de liberação do programa (o mesmo da janela de início),\n"
               "depois, em unify, batch e undo, a senha do operador (operador 0: a senha do supervisor). Os\n"
               "dois são digitados no terminal sem eco ou, quando a entrada padrão não é um terminal,\n"
               "lidos dela, um por linha. Nunca pela linha de comando nem pelo ambiente. No terminal,\n"
               "três respostas erradas encerram o programa; pela entrada padrão, a primeira.\n"
               "\n"
               "Códigos de saída:\n"
               "  0  sucesso\n"
               "  1  uma unificação ou linha falhou (nada dessa unificação foi alterado), ou o banco não\n"
               "     pôde ser usado\n"
               "  2  erro de uso: linha de comando, arquivo do lote ou configuração\n"
               "  3  código de liberação ou senha do operador recusados\n"
               "  4  a conexão caiu enquanto uma unificação ou um desfazimento era gravado e não se\n"
               "     sabe se foi gravado; quando o banco voltar a responder, o histórico dirá, e o\n"
               "     relatório pendente será confirmado ou descartado na próxima execução\n")
        .arg(KindNameList(kindNames), BatchHeader);
}
