/*
 * Turns the command line into a CliRequest and builds the help text. ParseCliArguments registers
 * every option from allOptions with QCommandLineParser and then checks in a fixed order: help and
 * version, the sub-command word and its positional count, which options the sub-command may take
 * and that each valued one appears once, the required ones, and finally each sub-command's values.
 * Every failure returns false with one Portuguese message for the operator. The request is reset
 * first, so no field survives an earlier call. CliHelpText assembles either the full help or one
 * sub-command's help from the same command list.
 */
#include "CliOptions.h"

#include "BatchFile.h"
#include "engine/operators/Operators.h"

#include <QCommandLineParser>
#include <QRegularExpression>

namespace {

const QString ProgramName = QStringLiteral("unificacao-cli");
// Expanded from the UNIFICACAO_VERSION macro, which must be defined at build time or this line
// does not compile.
const QString Version = QStringLiteral(UNIFICACAO_VERSION);

// One option's long name and whether it takes a value. Flags take no value and are not checked for
// repetition.
struct OptionNames {
    QString name;
    bool hasValue;
};

const QList<OptionNames> &allOptions()
{
    // The single list of options: the parser registers from it and the per-command check walks it.
    // An option missing here is unknown to the parser. An option added here is refused by every
    // command whose ownOptions does not list it.
    static const QList<OptionNames> options = {
        {QStringLiteral("windows-dir"), true}, {QStringLiteral("log-dir"), true},
        {QStringLiteral("json"), false},       {QStringLiteral("kind"), true},
        {QStringLiteral("principal"), true},   {QStringLiteral("duplicates"), true},
        {QStringLiteral("operator"), true},    {QStringLiteral("dry-run"), false},
        {QStringLiteral("continue"), false},   {QStringLiteral("help"), false},
        {QStringLiteral("version"), false},    {QStringLiteral("report"), true},
        {QStringLiteral("min-score"), true},   {QStringLiteral("include-dismissed"), false},
        {QStringLiteral("decision"), true},
    };
    return options;
}

/// The options each sub-command takes besides the common ones.
QStringList ownOptions(CliCommand command)
{
    // Help, Version and any other value take no options of their own beyond the common ones.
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
        return {QStringLiteral("kind"), QStringLiteral("min-score"), QStringLiteral("include-dismissed")};
    case CliCommand::Dismissed:
        return {QStringLiteral("kind"), QStringLiteral("decision"), QStringLiteral("operator")};
    default:
        return {};
    }
}

// The words as typed on the command line. commandOf compares against these, so a new command needs
// its word here as well as in commandOf's list.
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
    case CliCommand::Dismissed:
        return QStringLiteral("dismissed");
    default:
        return QString();
    }
}

/// Options a sub-command takes without requiring them (dismissed checks its own). A dry run of a
/// batch changes nothing, so it needs no operator.
bool optional(CliCommand command, const QString &name, bool dryRun)
{
    // For Dismissed, every own option counts as optional here because ParseCliArguments checks
    // list and remove on their own. For history, --kind is only a filter. A batch dry run without
    // --operator is accepted.
    return name == QLatin1String("dry-run") || name == QLatin1String("continue") || name == QLatin1String("min-score")
        || name == QLatin1String("include-dismissed") || command == CliCommand::Dismissed
        || (command == CliCommand::History && name == QLatin1String("kind"))
        || (command == CliCommand::Batch && dryRun && name == QLatin1String("operator"));
}

/// The sub-command a word names; Help when it names none.
CliCommand commandOf(const QString &word)
{
    // Help doubles as "no such command": ParseCliArguments turns it into an error, while as a
    // --help topic it yields the full help because commandHelp has nothing for Help.
    for (const CliCommand command : {CliCommand::Impact, CliCommand::Unify, CliCommand::Batch, CliCommand::Undo,
                                     CliCommand::History, CliCommand::Candidates, CliCommand::Dismissed})
        if (word == commandName(command))
            return command;
    return CliCommand::Help;
}

// Accepted by every sub-command and added in front of each one's own options.
const QStringList CommonOptions = {QStringLiteral("windows-dir"), QStringLiteral("log-dir"), QStringLiteral("json")};

/// The lowest score of --min-score: a whole number in the range of the scores.
bool readMinScore(const QString &text, int &score)
{
    // Allows only one to three digits, so signs, blanks and longer numbers are refused before
    // toInt. "150" passes the pattern, and then the range decides.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,3}$"));
    if (!digits.match(text).hasMatch())
        return false;
    score = text.toInt();
    return score >= LowestCandidateScore && score <= HighestCandidateScore;
}

/// An option as it was typed ("--frobnicate", "-x"), without a value given with "=".
QString typedOption(const QString &name, const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        // section drops a value given with '=', so "--frobnicate=3" is reported as "--frobnicate".
        // With no match, the double-dash form is assumed.
        const QString option = argument.section(u'=', 0, 0);
        if (option == QStringLiteral("--") + name || option == QStringLiteral("-") + name)
            return option;
    }
    return QStringLiteral("--") + name;
}

/// The parser's own complaint, in the operator's language.
QString parserError(const QCommandLineParser &parser, const QStringList &arguments)
{
    // Unknown options are reported first, naming the first one as the operator typed it.
    if (!parser.unknownOptionNames().isEmpty())
        return QStringLiteral("opção desconhecida: %1").arg(typedOption(parser.unknownOptionNames().first(), arguments));
    // Matches the parser's English wording for an option that expects a value but got none, and
    // repeats the quoted option in Portuguese. Any other complaint is passed on as the parser
    // wrote it.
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
    // Makes "-kind" the same as "--kind" instead of a cluster of one-letter flags. This is also
    // why "h" and "v" are registered as options of their own below: "-h" is read as the long name
    // "h".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const OptionNames &option : allOptions())
        parser.addOption(option.hasValue ? QCommandLineOption(option.name, QString(), QStringLiteral("valor"))
                                         : QCommandLineOption(option.name));
    parser.addOption(QCommandLineOption(QStringLiteral("h")));
    parser.addOption(QCommandLineOption(QStringLiteral("v")));
    // QCommandLineParser takes the first element as the program name, so the name is put in front
    // of the real arguments.
    if (!parser.parse(QStringList{ProgramName} + arguments)) {
        error = parserError(parser, arguments);
        return false;
    }
    // Checked before any command or required-option check, so "--help" still succeeds when
    // required options are missing. A word that names no command leaves the topic at Help, which
    // gives the full help.
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("h"))) {
        // "unify --help" is the help of unify alone.
        request.command = CliCommand::Help;
        if (!parser.positionalArguments().isEmpty())
            request.helpTopic = commandOf(parser.positionalArguments().first());
        return true;
    }
    // Checked after help, so "--help --version" shows the help.
    if (parser.isSet(QStringLiteral("version")) || parser.isSet(QStringLiteral("v"))) {
        request.command = CliCommand::Version;
        return true;
    }

    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty()) {
        error = QStringLiteral("falta o comando: impact, unify, batch, undo, history, candidates ou dismissed");
        return false;
    }
    // The parser separates options from positional words, so options may come before or after the
    // command word.
    const QString &command = positional.first();
    request.command = commandOf(command);
    if (request.command == CliCommand::Help) {
        error = QStringLiteral("comando desconhecido \"%1\" (use impact, unify, batch, undo, history, candidates ou "
                               "dismissed)")
                    .arg(command);
        return false;
    }
    // batch needs the file name and dismissed needs its action besides the command word; every
    // other command takes the word alone. For example, "batch" alone has 1 of 2 and is refused,
    // and "unify extra" has 2 of 1 and names "extra" as the argument too many.
    const qsizetype expectedPositional =
        request.command == CliCommand::Batch || request.command == CliCommand::Dismissed ? 2 : 1;
    if (positional.size() < expectedPositional) {
        error = request.command == CliCommand::Dismissed
            ? QStringLiteral("falta a ação: dismissed list ou dismissed remove --decision NÚMERO --operator CÓDIGO")
            : QStringLiteral("falta o arquivo do lote: batch ARQUIVO --operator CÓDIGO");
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
        // Only valued options are checked for repetition; a flag given twice is simply set.
        if (option.hasValue && parser.values(option.name).size() > 1) {
            error = QStringLiteral("a opção %1 foi dada mais de uma vez").arg(dashed(option.name));
            return false;
        }
    }
    // An absent option also reads as an empty value, so an explicit empty directory could not be
    // told apart from leaving the option out.
    for (const QString &name : {QStringLiteral("windows-dir"), QStringLiteral("log-dir")}) {
        if (parser.isSet(name) && parser.value(name).isEmpty()) {
            error = QStringLiteral("diretório vazio em %1").arg(dashed(name));
            return false;
        }
    }
    request.windowsDir = parser.value(QStringLiteral("windows-dir"));
    request.logDir = parser.value(QStringLiteral("log-dir"));
    request.json = parser.isSet(QStringLiteral("json"));

    // A dry run counts only for batch; any other command was already refused --dry-run above.
    const bool dryRun = request.command == CliCommand::Batch && parser.isSet(QStringLiteral("dry-run"));
    // A missing own option is an error unless optional() excuses it. For unify, that makes kind,
    // principal, duplicates and operator all required.
    for (const QString &name : ownOptions(request.command)) {
        if (!optional(request.command, name, dryRun) && !parser.isSet(name)) {
            error = QStringLiteral("falta a opção %1 para o comando %2").arg(dashed(name), commandName(request.command));
            return false;
        }
    }

    if (request.command == CliCommand::Undo) {
        // --report is required by now; a value made only of blanks is refused here.
        request.reportFile = parser.value(QStringLiteral("report"));
        if (request.reportFile.trimmed().isEmpty()) {
            error = QStringLiteral("nome de relatório vazio em --report");
            return false;
        }
    }
    if (request.command == CliCommand::History) {
        if (parser.isSet(QStringLiteral("kind"))) {
            // An empty result from KindNameOf is treated as an unknown kind. Without --kind,
            // historyKind stays empty.
            request.historyKind = KindNameOf(parser.value(QStringLiteral("kind")), kindNames);
            if (request.historyKind.isEmpty()) {
                error = QStringLiteral("tipo desconhecido \"%1\" (use %2)")
                            .arg(parser.value(QStringLiteral("kind")).trimmed(), KindNameList(kindNames));
                return false;
            }
        }
    }

    if (request.command == CliCommand::Dismissed) {
        request.dismissedAction = positional.at(1);
        const bool list = request.dismissedAction == QLatin1String("list");
        if (!list && request.dismissedAction != QLatin1String("remove")) {
            error = QStringLiteral("ação desconhecida \"%1\" para dismissed (use list ou remove)").arg(request.dismissedAction);
            return false;
        }
        // list reads, remove changes: each takes only its own options.
        const QStringList own = list ? QStringList{QStringLiteral("kind")}
                                     : QStringList{QStringLiteral("decision"), QStringLiteral("operator")};
        // optional() excused every dismissed option, so this loop is where remove's required
        // options are enforced and where options of the other action are refused. For example,
        // "dismissed list --operator 5" fails here.
        for (const QString &name : ownOptions(request.command)) {
            if (parser.isSet(name) && !own.contains(name)) {
                error = QStringLiteral("a opção %1 não vale para dismissed %2").arg(dashed(name), request.dismissedAction);
                return false;
            }
            if (!list && !parser.isSet(name) && own.contains(name)) {
                error = QStringLiteral("falta a opção %1 para dismissed remove").arg(dashed(name));
                return false;
            }
        }
        if (list) {
            if (parser.isSet(QStringLiteral("kind"))) {
                request.dismissedKind = KindNameOf(parser.value(QStringLiteral("kind")), kindNames);
                if (request.dismissedKind.isEmpty()) {
                    error = QStringLiteral("tipo desconhecido \"%1\" (use %2)")
                                .arg(parser.value(QStringLiteral("kind")).trimmed(), KindNameList(kindNames));
                    return false;
                }
            }
            // list returns here, leaving decision and operatorCode unset.
            return true;
        }
        // One to nine digits keeps toLongLong far from overflow, and the check against 1 refuses
        // "0" and "000". The value is trimmed before the test, but the message quotes it as typed.
        static const QRegularExpression number(QStringLiteral("^[0-9]{1,9}$"));
        const QString decision = parser.value(QStringLiteral("decision")).trimmed();
        if (!number.match(decision).hasMatch() || decision.toLongLong() < 1) {
            error = QStringLiteral("número de decisão inválido \"%1\" em --decision").arg(parser.value(QStringLiteral("decision")));
            return false;
        }
        request.decision = decision.toLongLong();
        request.operatorCode = parser.value(QStringLiteral("operator"));
        // The same operator-code rule that unify, batch and undo get further down.
        if (!IsCodeBoxText(request.operatorCode)) {
            error = QStringLiteral("código de operador inválido \"%1\": são um ou dois algarismos").arg(request.operatorCode);
            return false;
        }
        return true;
    }

    // Candidates returns before ReadGroup, so its --kind is read only as a kind name, with no
    // principal or duplicates.
    if (request.command == CliCommand::Candidates) {
        request.includeDismissed = parser.isSet(QStringLiteral("include-dismissed"));
        request.candidatesKind = KindNameOf(parser.value(QStringLiteral("kind")), kindNames);
        if (request.candidatesKind.isEmpty()) {
            error = QStringLiteral("tipo desconhecido \"%1\" (use %2)")
                        .arg(parser.value(QStringLiteral("kind")).trimmed(), KindNameList(kindNames));
            return false;
        }
        const QString minScore = parser.value(QStringLiteral("min-score"));
        // --min-score is optional; without it, minScore keeps the value CliRequest() gave it.
        if (parser.isSet(QStringLiteral("min-score")) && !readMinScore(minScore.trimmed(), request.minScore)) {
            error = QStringLiteral("pontuação mínima inválida \"%1\" em --min-score: um número inteiro de %2 a %3")
                        .arg(minScore)
                        .arg(LowestCandidateScore)
                        .arg(HighestCandidateScore);
            return false;
        }
        return true;
    }

    // Only impact and unify reach ReadGroup here: dismissed and candidates have already returned,
    // and batch, undo and history are excluded. ReadGroup fills request.group or sets error.
    if (request.command != CliCommand::Batch && request.command != CliCommand::Undo
        && request.command != CliCommand::History
        && !ReadGroup(parser.value(QStringLiteral("kind")), parser.value(QStringLiteral("principal")),
                      parser.value(QStringLiteral("duplicates")), kindNames, request.group, error))
        return false;

    // Only unify, batch and undo keep the operator; impact and history were refused --operator
    // above. For a batch dry run the option may be left out, but a given code is still checked.
    if (request.command != CliCommand::Impact && request.command != CliCommand::History
        && parser.isSet(QStringLiteral("operator"))) {
        request.operatorCode = parser.value(QStringLiteral("operator"));
        // As in the confirmation dialog, whose code box takes two digits and nothing else.
        if (!IsCodeBoxText(request.operatorCode)) {
            error = QStringLiteral("código de operador inválido \"%1\": são um ou dois algarismos")
                        .arg(request.operatorCode);
            return false;
        }
    }
    if (request.command == CliCommand::Batch) {
        // positional.at(1) exists because batch was required to have two positional arguments
        // above.
        request.batchFile = positional.at(1);
        request.dryRun = parser.isSet(QStringLiteral("dry-run"));
        request.keepGoing = parser.isSet(QStringLiteral("continue"));
    }
    return true;
}

QString CliVersionText()
{
    // The text printed for --version: program name, a space, then the version.
    return ProgramName + u' ' + Version;
}

namespace {

/// One sub-command's part of the help: its usage line and what it does.
QString commandHelp(CliCommand command)
{
    // Returns an empty string for Help, Version and any other value, which CliHelpText takes as
    // the sign to show the full help.
    switch (command) {
    case CliCommand::Impact:
        return QStringLiteral(
            "  impact --kind TIPO --principal CÓDIGO --duplicates CÓDIGO[,CÓDIGO...]\n"
            "      Mostra, por instrução, a tabela, a coluna, a ação e as linhas atingidas, os totais e\n"
            "      as referências não cobertas. Não altera nada.\n");
    case CliCommand::Unify:
        return QStringLiteral(
            "  unify --kind TIPO --principal CÓDIGO --duplicates CÓDIGO[,CÓDIGO...] --operator CÓDIGO\n"
            "      Unifica as duplicidades no principal e mostra o nome do arquivo de relatório.\n");
    case CliCommand::Batch:
        return QStringLiteral(
            "  batch ARQUIVO --operator CÓDIGO [--continue]\n"
            "  batch ARQUIVO --dry-run [--continue]\n"
            "      Uma unificação por linha do arquivo, cada uma com a sua transação, linha de\n"
            "      histórico e relatório. Para na primeira linha com erro, a menos que --continue seja\n"
            "      dado; as linhas já unificadas continuam unificadas. --dry-run mostra o impacto de\n"
            "      cada linha e não altera nada: não pede a senha do operador.\n");
    case CliCommand::Undo:
        return QStringLiteral(
            "  undo --report RELATÓRIO --operator CÓDIGO\n"
            "      Desfaz a unificação do arquivo de relatório (o nome, com ou sem o diretório) e mostra\n"
            "      o nome do relatório do desfazimento. Recusa, sem alterar nada, e diz por quê, quando\n"
            "      a unificação já foi desfeita ou não pode mais voltar exatamente como era.\n");
    case CliCommand::History:
        return QStringLiteral(
            "  history [--kind TIPO]\n"
            "      Lista as unificações do histórico (data, hora, tipo, operador, relatório quando\n"
            "      conhecido) e se cada uma ainda pode ser desfeita. Não altera nada.\n");
    case CliCommand::Candidates:
        return QStringLiteral(
            "  candidates --kind TIPO [--min-score PONTUAÇÃO] [--include-dismissed]\n"
            "      Procura registros do tipo que parecem duplicados e mostra os grupos como um arquivo de\n"
            "      lote: uma linha por grupo, com o principal sugerido (o que tem mais referências) e as\n"
            "      duplicidades; a pontuação, os motivos, os nomes e as referências de cada registro vão\n"
            "      em linhas de comentário. Revise o arquivo antes de usá-lo com batch. --min-score (de 1\n"
            "      a 100) deixa de fora os grupos de pontuação menor. Documentos (CPF/CNPJ) repetidos em\n"
            "      nomes diferentes vêm listados à parte, em comentários, para correção do cadastro. Os\n"
            "      registros marcados como \"Não são duplicidades\" não são sugeridos juntos;\n"
            "      --include-dismissed os mostra, com a linha do lote comentada.\n"
            "      Não pede a senha do operador e não altera nada.\n");
    case CliCommand::Dismissed:
        return QStringLiteral(
            "  dismissed list [--kind TIPO]\n"
            "      Lista as decisões \"Não são duplicidades\": número, data, hora, tipo, operador e os\n"
            "      registros de cada uma. Não altera nada.\n"
            "  dismissed remove --decision NÚMERO --operator CÓDIGO\n"
            "      Apaga uma decisão: os seus registros voltam a poder ser sugeridos juntos.\n");
    default:
        return QString();
    }
}

const QString CommonOptionsHelp = QStringLiteral(
    "Opções de todos os comandos:\n"
    "  --windows-dir DIRETÓRIO  onde estão kepo.ini e unificacao.ini\n"
    "  --log-dir DIRETÓRIO      onde ficam os arquivos de relatório\n"
    "  --json                   saída em JSON na saída padrão, em vez do texto\n"
    "  -h, --help               mostra esta ajuda (COMANDO --help: a ajuda do comando)\n"
    "  -v, --version            mostra a versão\n");

QString batchFileHelp()
{
    // The example's first line is BatchHeader itself, so it always matches what ParseBatchText
    // checks.
    return QStringLiteral(
               "Arquivo do lote: texto em UTF-8 ou Windows-1252 (reconhecido sozinho), campos separados\n"
               "por \";\", primeira linha o cabeçalho \"%1\", duplicidades separadas por\n"
               "vírgula. Linhas em branco e linhas que começam com \"#\" são ignoradas. Exemplo:\n"
               "  %1\n"
               "  pessoa;15;23,24\n"
               "  nacionalidade;3;7\n")
        .arg(BatchHeader);
}

const QString AuthenticationHelp = QStringLiteral(
    "Autenticação: primeiro o código de liberação do programa (o mesmo da janela de início),\n"
    "depois, em unify, batch (sem --dry-run), undo e dismissed remove, a senha do operador\n"
    "(operador 0: a senha do supervisor). Os dois são digitados no terminal sem eco ou, quando a\n"
    "entrada padrão não é um terminal, lidos dela, um por linha. Nunca pela linha de comando nem\n"
    "pelo ambiente. No terminal, três respostas erradas encerram o programa; pela entrada padrão,\n"
    "a primeira.\n");

const QString ExitCodesHelp = QStringLiteral(
    "Códigos de saída:\n"
    "  0  sucesso\n"
    "  1  uma unificação ou linha falhou (nada dessa unificação foi alterado), ou o banco não\n"
    "     pôde ser usado\n"
    "  2  erro de uso: linha de comando, arquivo do lote ou configuração\n"
    "  3  código de liberação ou senha do operador recusados\n"
    "  4  a conexão caiu enquanto uma unificação ou um desfazimento era gravado e não se\n"
    "     sabe se foi gravado; quando o banco voltar a responder, o histórico dirá, e o\n"
    "     relatório pendente será confirmado ou descartado na próxima execução\n");

} // namespace

QString CliHelpText(const QStringList &kindNames, CliCommand topic)
{
    // Lists whatever kind names the caller passes, just as the parser accepts the names passed to
    // it.
    const QString kinds = QStringLiteral("TIPO: %1 (maiúsculas ou minúsculas).\n").arg(KindNameList(kindNames));
    const QString intro = QStringLiteral(
        "Unificação de registros duplicados no banco do KEPO, sem janela: a mesma unificação da\n"
        "janela (mesmas instruções, mesma transação, mesma linha de histórico e mesmo relatório).\n");
    const QString own = commandHelp(topic);
    // An empty part means no single command was asked for, so the full help lists every command
    // and every section.
    if (own.isEmpty()) {
        QString text = QStringLiteral("Uso: unificacao-cli COMANDO [OPÇÕES]\n\n") + intro + QStringLiteral("\nComandos:\n");
        for (const CliCommand command : {CliCommand::Impact, CliCommand::Unify, CliCommand::Batch, CliCommand::Undo,
                                         CliCommand::History, CliCommand::Candidates, CliCommand::Dismissed})
            text += commandHelp(command);
        return text + u'\n' + CommonOptionsHelp + u'\n' + kinds + u'\n' + batchFileHelp() + u'\n' + AuthenticationHelp
            + u'\n' + ExitCodesHelp;
    }
    // One command: its own lines, then only what applies to it.
    QString text = QStringLiteral("Uso:\n") + own + u'\n' + CommonOptionsHelp;
    // undo takes no --kind, so its help leaves out the kind list; only batch reads a batch file,
    // so only its help describes one.
    if (topic != CliCommand::Undo)
        text += u'\n' + kinds;
    if (topic == CliCommand::Batch)
        text += u'\n' + batchFileHelp();
    text += u'\n' + AuthenticationHelp + u'\n' + ExitCodesHelp;
    return text;
}
