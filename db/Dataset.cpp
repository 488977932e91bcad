#include "Internals.h"

#include "DiagnosticLog.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTimerEvent>

#include <cmath>
#include <cstring>
#include <limits>

using namespace Firebird;

namespace db {

namespace {

constexpr int BatchSize = 1000;

// One pass of idle fetching stops after this long, so that a key or a repaint waiting behind it
// waits a fraction of a frame, whatever the rows cost to fetch.
constexpr qint64 IdleBatchBudgetNs = 4'000'000;

// Scopes in which moves may wait for their rows (Dataset::DeferredMoves); the user-interface
// thread is the only one that moves datasets.
int deferringScopes = 0;

DbError closedError() {
    return DbError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

// Applies a numeric display format made of digit placeholders ('0' shows a digit or a zero,
// '#' a digit or nothing) and literal characters; digits fill the placeholders from the
// right and any digits beyond them go before the first placeholder. "00000-000" turns
// 1001000 into "01001-000".
QString applyNumberFormat(const QString &format, double value) {
    const bool negative = value < 0;
    QString digits = QString::number(std::llround(std::fabs(value)));
    if (digits == u"0")
        digits.clear();
    qsizetype placeholders = 0;
    for (QChar c : format)
        if (c == u'0' || c == u'#')
            ++placeholders;
    QString out;
    qsizetype next = digits.size() - 1;
    qsizetype seen = 0;
    for (qsizetype i = format.size() - 1; i >= 0; --i) {
        const QChar c = format.at(i);
        if (c != u'0' && c != u'#') {
            out.prepend(c);
            continue;
        }
        ++seen;
        if (next >= 0)
            out.prepend(digits.at(next--));
        else if (c == u'0')
            out.prepend(u'0');
        if (seen == placeholders && next >= 0)
            out.prepend(digits.left(next + 1));
    }
    return negative ? u'-' + out : out;
}

QString trimRight(const QString &s) {
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == u' ')
        --n;
    return s.left(n);
}

} // namespace

// ---- Field ---------------------------------------------------------------------------------

QString Field::name() const {
    return m_owner->fieldName(m_index);
}

FieldType Field::type() const {
    return m_owner->fieldType(m_index);
}

int Field::size() const {
    return m_owner->fieldSize(m_index);
}

namespace {
int readRow(const Dataset::Impl &d) {
    return d.paintRow >= 0 ? d.paintRow : d.current;
}
} // namespace

bool Field::isNull() const {
    const int row = readRow(*m_owner->m_impl);
    return row < 0 || m_owner->isNullAt(row, m_index);
}

QVariant Field::value() const {
    const int row = readRow(*m_owner->m_impl);
    return row < 0 ? QVariant() : m_owner->valueAt(row, m_index);
}

QString Field::asString() const {
    const int row = readRow(*m_owner->m_impl);
    if (row < 0)
        return {};
    const auto &f = m_owner->m_impl->fields[static_cast<std::size_t>(m_index)];
    if (f.column >= 0)
        return m_owner->m_impl->rows.text(row, f.column);
    return m_owner->valueAt(row, m_index).toString();
}

int Field::asInteger() const {
    const int row = readRow(*m_owner->m_impl);
    const auto &f = m_owner->m_impl->fields[static_cast<std::size_t>(m_index)];
    qint64 n = 0;
    if (row >= 0 && f.column >= 0 && m_owner->m_impl->rows.integer(row, f.column, n)) {
        if (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max())
            return static_cast<int>(n);
        throw DbError(QStringLiteral("%1 is not a valid integer value").arg(n));
    }
    if (isNull())
        throw DbError(QStringLiteral("Field '%1' has no value").arg(f.name));
    const QString text = asString().trimmed();
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok)
        throw DbError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return v;
}

QString Field::displayText() const {
    const int row = readRow(*m_owner->m_impl);
    return row < 0 ? QString() : m_owner->displayTextAt(row, m_index);
}

// ---- Dataset -------------------------------------------------------------------------------

Dataset::Dataset(QObject *parent) : QObject(parent), m_impl(std::make_unique<Impl>()) {}

Dataset::~Dataset() {
    close();
    if (m_transaction)
        m_transaction->detach(this);
}

void Dataset::setTransaction(Transaction *t) {
    if (m_transaction == t)
        return;
    close();
    if (m_transaction)
        m_transaction->detach(this);
    m_transaction = t;
    if (m_transaction)
        m_transaction->attach(this);
}

bool Dataset::isOpen() const {
    return m_impl->open;
}

void Dataset::open() {
    if (m_impl->open)
        return;
    if (!m_transaction || !m_transaction->connection())
        throw DbError(QStringLiteral("The dataset has no database"));
    Connection *connection = m_transaction->connection();
    if (!connection->connected()) {
        connection->open();
        // The after-connect handler may have opened this very dataset.
        if (m_impl->open)
            return;
    }
    if (!m_transaction->active()) {
        m_transaction->start();
        if (m_impl->open)
            return;
    }

    Impl &d = *m_impl;
    IAttachment *att = connection->impl()->attachment.get();
    ITransaction *tra = m_transaction->impl()->handle.get();
    const QByteArray sql = fb::encodeText(selectText());
    std::vector<detail::Column> layout;
    {
        fb::Status st;
        // Held here until it has worked: a statement that fails leaves nothing behind.
        fb::Owned<IStatement> statement(att->prepare(&st, tra, static_cast<unsigned>(sql.size()), sql.constData(),
                                                     3, IStatement::PREPARE_PREFETCH_METADATA));
        const unsigned type = statement->getType(&st);
        const fb::Owned<IMessageMetadata> meta(statement->getOutputMetadata(&st));
        std::vector<unsigned char> message(meta->getMessageLength(&st), 0);
        if (type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd) {
            layout = detail::columnsOf(meta.get());
            fb::Owned<IResultSet> cursor(statement->openCursor(&st, tra, nullptr, nullptr, meta.get(), 0));
            d.statement = std::move(statement);
            d.cursor = std::move(cursor);
            d.allFetched = false;
        } else {
            // Anything else runs once now (its statement ends with this block); the query then
            // stands open without rows.
            statement->execute(&st, tra, nullptr, nullptr, meta.get(), message.empty() ? nullptr : message.data());
            d.allFetched = true;
        }
        d.message = std::move(message);
    }
    d.rows.reset(std::move(layout));

    // Fields: the result's columns, each lookup field right after its key field.
    d.fields.clear();
    d.fieldIndex.clear();
    std::vector<bool> placed(d.lookups.size(), false);
    const auto addLookupsAfter = [&](const QString &keyName) {
        for (std::size_t i = 0; i < d.lookups.size(); ++i) {
            if (!placed[i] &&
                (keyName.isNull() || d.lookups[i].keyField.compare(keyName, Qt::CaseInsensitive) == 0)) {
                placed[i] = true;
                d.fields.push_back(
                    {d.lookups[i].name, FieldType::Text, d.lookups[i].size, -1, static_cast<int>(i)});
            }
        }
    };
    const auto &columns = d.rows.columns();
    for (std::size_t c = 0; c < columns.size(); ++c) {
        d.fields.push_back({columns[c].name, columns[c].type, columns[c].size(), static_cast<int>(c), -1});
        addLookupsAfter(columns[c].name);
    }
    addLookupsAfter(QString());
    for (std::size_t i = 0; i < d.fields.size(); ++i) {
        const QString key = d.fields[i].name.toUpper();
        if (!d.fieldIndex.contains(key))
            d.fieldIndex.insert(key, static_cast<int>(i));
    }

    d.open = true;
    d.current = -1;
    d.opening = true;
    try {
        fetchMore(BatchSize);
    } catch (const DbError &) {
        d.opening = false;
        close();
        throw;
    }
    d.opening = false;
    updateIdleFetching();
    d.current = d.rows.rowCount() > 0 ? 0 : -1;
    d.bof = true;
    d.eof = d.current < 0;
    emit rowsReset();
    emit opened();
    if (d.current >= 0) {
        emit currentRowChanged(0);
        if (afterScroll)
            afterScroll(this);
    }
}

void Dataset::close() {
    Impl &d = *m_impl;
    // The rows the waiting moves were for are going: none of them is made.
    cancelPendingMoves();
    d.inserting = false;
    d.insertValues.clear();
    d.endStatement();
    if (!d.open)
        return;
    d.open = false;
    m_announced = 0;
    d.rows.reset({});
    d.fields.clear();
    d.fieldIndex.clear();
    d.message.clear();
    d.message.shrink_to_fit();
    d.allFetched = true;
    d.current = -1;
    d.bof = d.eof = true;
    updateIdleFetching();
    emit rowsReset();
    emit closed();
}

int Dataset::fetchMore(int n) {
    return fetchBatch(n, 0);
}

int Dataset::fetchBatch(int n, qint64 budgetNs) {
    Impl &d = *m_impl;
    if (!d.open || d.allFetched || n <= 0)
        return 0;
    IAttachment *att = m_transaction->connection()->impl()->attachment.get();
    ITransaction *tra = m_transaction->impl()->handle.get();
    fb::Status st;
    // Blob contents are read as the row arrives: the rows must stay readable without the
    // server (painting, lookups), and the text of a history report is short.
    const auto readBlob = [&](int, const unsigned char *slot) {
        ISC_QUAD id;
        std::memcpy(&id, slot, sizeof id);
        fb::Owned<IBlob> blob(att->openBlob(&st, tra, &id, 0, nullptr));
        QByteArray bytes;
        char buffer[32768];
        for (;;) {
            unsigned length = 0;
            const int r = blob->getSegment(&st, sizeof buffer, buffer, &length);
            if (r != IStatus::RESULT_OK && r != IStatus::RESULT_SEGMENT)
                break;
            bytes.append(buffer, static_cast<qsizetype>(length));
        }
        fb::close(blob);
        return bytes;
    };
    int got = 0;
    QElapsedTimer clock;
    clock.start();
    while (got < n && (budgetNs == 0 || got == 0 || clock.nsecsElapsed() < budgetNs)) {
        if (d.cursor->fetchNext(&st, d.message.data()) != IStatus::RESULT_OK) {
            d.allFetched = true;
            d.endStatement();
            updateIdleFetching();
            break;
        }
        d.rows.append(d.message.data(), readBlob);
        ++got;
    }
    const int count = d.rows.rowCount();
    if (d.opening) {
        m_announced = count;
        return got;
    }
    // Rows fetched in idle time are announced a thousand at a time (and the last ones), as a
    // fetch asked for announces them: bound views do their bookkeeping no more often than
    // before, however short the slices the rows come in.
    if (count > m_announced && (budgetNs == 0 || d.allFetched || count - m_announced >= BatchSize)) {
        const int from = m_announced;
        m_announced = count;
        emit rowsFetched(from, count - 1);
    }
    return got;
}

void Dataset::setIdleFetching(bool on) {
    m_idleFetching = on;
    updateIdleFetching();
    // Nothing brings the rows of the waiting moves any more: they are made now.
    if (!fetchingInIdleTime())
        settleMoves(true);
}

void Dataset::updateIdleFetching() {
    const bool wanted = m_idleFetching && m_impl->open && !m_impl->allFetched;
    if (wanted && m_idleTimer == 0) {
        // A zero interval: the timer fires on every pass of the event loop, after the input and
        // paint events already waiting.
        m_idleTimer = startTimer(0);
    } else if (!wanted && m_idleTimer != 0) {
        killTimer(m_idleTimer);
        m_idleTimer = 0;
    }
}

void Dataset::timerEvent(QTimerEvent *event) {
    if (event->timerId() != m_idleTimer || m_idleTimer == 0) {
        QObject::timerEvent(event);
        return;
    }
    try {
        // A slice stops where the rows waiting to be announced make a thousand.
        const int unannounced = m_impl->rows.rowCount() - m_announced;
        fetchBatch(std::max(1, BatchSize - unannounced), IdleBatchBudgetNs);
    } catch (const DbError &e) {
        // No one is waiting for this batch to report to. Idle fetching stops until the next
        // open; the rows left are fetched when scrolling or a search asks for them, and that
        // fetch reports whatever the server says then to its caller. The moves waiting for
        // these rows are dropped: making them would fetch, and fail, with no one to tell. The
        // error itself goes to the diagnostic log, for support staff.
        WriteDiagnostic(Diagnostic::Swallowed,
                        QStringLiteral("a leitura das linhas de uma lista em segundo plano parou: %1").arg(e.message()));
        killTimer(m_idleTimer);
        m_idleTimer = 0;
        cancelPendingMoves();
        return;
    }
    settleMoves(false);
}

// ---- Moves that wait for their rows --------------------------------------------------------

Dataset::DeferredMoves::DeferredMoves() {
    ++deferringScopes;
}

Dataset::DeferredMoves::~DeferredMoves() {
    --deferringScopes;
}

void Dataset::cancelPendingMoves() {
    if (m_pending.empty())
        return;
    m_pending.clear();
    emit movesSettled(false);
}

bool Dataset::requestMove(Move move) {
    if (!m_impl->open)
        throw closedError();
    const bool mayWait = deferringScopes > 0 && fetchingInIdleTime();
    const auto isSearch = [](const Move &m) { return m.kind == Move::Kind::Prefix || m.kind == Move::Kind::Exact; };
    if (!m_pending.empty()) {
        if (mayWait) {
            // A search typed over one still waiting replaces it: the operator never sees the
            // row of the text as it stood before.
            if (isSearch(move) && isSearch(m_pending.back()))
                m_pending.back() = std::move(move);
            else
                m_pending.push_back(std::move(move));
            return false;
        }
        settleMoves(true);
    }
    const MoveResult result = makeMove(move, !mayWait);
    if (result != MoveResult::NeedsRows)
        return result == MoveResult::Found;
    m_pending.push_back(std::move(move));
    emit movesWaiting();
    return false;
}

void Dataset::settleMoves(bool mayFetch) {
    if (m_pending.empty())
        return;
    // Told even when an after-scroll handler fails: whoever waits for the moves must not wait
    // for ever.
    const auto settled = qScopeGuard([this] {
        // A close among the moves has told already, as dropped.
        if (m_pending.empty() && m_impl->open)
            emit movesSettled(true);
    });
    while (!m_pending.empty()) {
        // Taken out before it is made, so that a failing after-scroll handler does not leave it
        // to be made again.
        Move move = std::move(m_pending.front());
        m_pending.erase(m_pending.begin());
        if (makeMove(move, mayFetch) == MoveResult::NeedsRows) {
            m_pending.insert(m_pending.begin(), std::move(move));
            return;
        }
    }
}

void Dataset::landOn(int row, bool bySearch) {
    Impl &d = *m_impl;
    const bool changed = d.current != row;
    d.current = row;
    if (changed) {
        m_announcingSearch = bySearch;
        const auto announced = qScopeGuard([this] { m_announcingSearch = false; });
        emit currentRowChanged(row);
    }
    if (afterScroll)
        afterScroll(this);
}

Dataset::MoveResult Dataset::makeMove(Move &move, bool mayFetch) {
    Impl &d = *m_impl;
    // Rows still to come when the move needs them: fetched here, or the move waits.
    const auto needMore = [&] {
        if (d.allFetched)
            return false;
        if (!mayFetch)
            return true;
        fetchMore(BatchSize);
        return false;
    };
    switch (move.kind) {
    case Move::Kind::Prefix:
    case Move::Kind::Exact:
        for (;;) {
            int found = -1;
            if (move.kind == Move::Kind::Prefix) {
                found = d.rows.findUpperPrefix(move.column, move.wanted, move.row);
            } else {
                for (int row = move.row; row < d.rows.rowCount() && found < 0; ++row)
                    if (!d.rows.isNull(row, move.column) && d.rows.trimmedText(row, move.column) == move.wanted)
                        found = row;
            }
            if (found >= 0) {
                d.bof = d.eof = false;
                landOn(found, true);
                return MoveResult::Found;
            }
            move.row = d.rows.rowCount();
            if (d.allFetched)
                return MoveResult::Done;
            if (needMore())
                return MoveResult::NeedsRows;
        }
    case Move::Kind::Row: {
        while (move.row >= d.rows.rowCount() && !d.allFetched)
            if (needMore())
                return MoveResult::NeedsRows;
        const int n = d.rows.rowCount();
        if (n == 0)
            return MoveResult::Done;
        const int row = std::clamp(move.row, 0, n - 1);
        d.bof = d.eof = false;
        if (row != d.current)
            landOn(row);
        return MoveResult::Done;
    }
    case Move::Kind::First:
        d.bof = true;
        d.eof = d.rows.rowCount() == 0;
        if (!d.eof)
            landOn(0);
        return MoveResult::Done;
    case Move::Kind::Last: {
        while (!d.allFetched)
            if (needMore())
                return MoveResult::NeedsRows;
        const int n = d.rows.rowCount();
        d.eof = true;
        d.bof = n == 0;
        if (n > 0)
            landOn(n - 1);
        return MoveResult::Done;
    }
    case Move::Kind::Next:
        if (d.current + 1 >= d.rows.rowCount() && needMore())
            return MoveResult::NeedsRows;
        if (d.current < 0 || d.current + 1 >= d.rows.rowCount()) {
            d.eof = true;
            return MoveResult::Done;
        }
        d.bof = d.eof = false;
        landOn(d.current + 1);
        return MoveResult::Done;
    case Move::Kind::Prior:
        if (d.current <= 0) {
            d.bof = true;
            return MoveResult::Done;
        }
        d.bof = d.eof = false;
        landOn(d.current - 1);
        return MoveResult::Done;
    }
    return MoveResult::Done;
}

int Dataset::fetchedCount() const {
    return m_impl->open ? m_impl->rows.rowCount() : 0;
}

bool Dataset::allFetched() const {
    return m_impl->allFetched;
}

void Dataset::first() {
    requestMove({Move::Kind::First, -1, {}, 0});
}

void Dataset::last() {
    requestMove({Move::Kind::Last, -1, {}, 0});
}

void Dataset::next() {
    requestMove({Move::Kind::Next, -1, {}, 0});
}

void Dataset::prior() {
    requestMove({Move::Kind::Prior, -1, {}, 0});
}

bool Dataset::eof() const {
    return m_impl->eof;
}

bool Dataset::bof() const {
    return m_impl->bof;
}

bool Dataset::isEmpty() const {
    return !m_impl->open || m_impl->rows.rowCount() == 0;
}

int Dataset::currentRow() const {
    return m_impl->open ? m_impl->current : -1;
}

void Dataset::moveTo(int row) {
    requestMove({Move::Kind::Row, -1, {}, row});
}

bool Dataset::locatePrefix(const QString &fieldName, const QString &value) {
    Impl &d = *m_impl;
    fieldByName(fieldName); // throws for a closed dataset or an unknown name
    const int column = d.fields[static_cast<std::size_t>(fieldIndex(fieldName))].column;
    // An empty search text matches nothing; the current row stays.
    if (value.isEmpty() || column < 0)
        return false;
    return requestMove({Move::Kind::Prefix, column, trimRight(value).toUpper(), 0});
}

bool Dataset::locateExact(const QString &fieldName, const QString &value) {
    Impl &d = *m_impl;
    fieldByName(fieldName);
    const int column = d.fields[static_cast<std::size_t>(fieldIndex(fieldName))].column;
    if (column < 0)
        return false;
    return requestMove({Move::Kind::Exact, column, trimRight(value), 0});
}

int Dataset::fieldCount() const {
    return static_cast<int>(m_impl->fields.size());
}

QString Dataset::fieldName(int index) const {
    return m_impl->fields.at(static_cast<std::size_t>(index)).name;
}

int Dataset::fieldIndex(const QString &name) const {
    return m_impl->fieldIndex.value(name.toUpper(), -1);
}

Field Dataset::fieldByName(const QString &name) const {
    if (!m_impl->open)
        throw closedError();
    const int index = fieldIndex(name);
    if (index < 0)
        throw DbError(QStringLiteral("Field '%1' not found").arg(name));
    return Field(this, index);
}

QVariant Dataset::valueAt(int row, int column) const {
    const auto &f = m_impl->fields.at(static_cast<std::size_t>(column));
    if (row < 0 || row >= m_impl->rows.rowCount())
        return {};
    if (f.column >= 0)
        return m_impl->rows.value(row, f.column);
    return computedValue(row, column);
}

QString Dataset::displayTextAt(int row, int column) const {
    const auto &f = m_impl->fields.at(static_cast<std::size_t>(column));
    if (row < 0 || row >= m_impl->rows.rowCount())
        return {};
    const QString format = m_impl->displayFormats.value(f.name.toUpper());
    if (f.column < 0)
        return computedValue(row, column).toString();
    if (m_impl->rows.isNull(row, f.column))
        return {};
    if (!format.isEmpty()) {
        switch (f.type) {
        case FieldType::SmallInt:
        case FieldType::Integer:
        case FieldType::BigInt:
        case FieldType::Numeric:
        case FieldType::Double:
            return applyNumberFormat(format, m_impl->rows.value(row, f.column).toDouble());
        default:
            break;
        }
    }
    return m_impl->rows.text(row, f.column);
}

bool Dataset::isNullAt(int row, int column) const {
    const auto &f = m_impl->fields.at(static_cast<std::size_t>(column));
    if (row < 0 || row >= m_impl->rows.rowCount())
        return true;
    if (f.column >= 0)
        return m_impl->rows.isNull(row, f.column);
    return computedValue(row, column).isNull();
}

FieldType Dataset::fieldType(int column) const {
    return m_impl->fields.at(static_cast<std::size_t>(column)).type;
}

int Dataset::fieldSize(int column) const {
    return m_impl->fields.at(static_cast<std::size_t>(column)).size;
}

void Dataset::setDisplayFormat(const QString &fieldName, const QString &format) {
    m_impl->displayFormats.insert(fieldName.toUpper(), format);
}

qint64 Dataset::storageBytes() const {
    return m_impl->rows.memoryBytes();
}

QVariant Dataset::computedValue(int, int) const {
    return {};
}

Dataset::PaintRow::PaintRow(const Dataset *d, int row) : m_d(d), m_saved(d->m_impl->paintRow) {
    d->m_impl->paintRow = row;
}

Dataset::PaintRow::~PaintRow() {
    m_d->m_impl->paintRow = m_saved;
}

// ---- DataSource ----------------------------------------------------------------------------

DataSource::DataSource(Dataset *dataset, QObject *parent) : QObject(parent) {
    setDataset(dataset);
}

void DataSource::setDataset(Dataset *d) {
    if (m_dataset == d)
        return;
    if (m_dataset)
        disconnect(m_dataset, nullptr, this, nullptr);
    m_dataset = d;
    if (m_dataset) {
        connect(m_dataset, &Dataset::opened, this, &DataSource::stateChanged);
        connect(m_dataset, &Dataset::closed, this, &DataSource::stateChanged);
        connect(m_dataset, &Dataset::currentRowChanged, this, &DataSource::rowChanged);
        connect(m_dataset, &Dataset::rowsFetched, this, &DataSource::rowsFetched);
        connect(m_dataset, &Dataset::movesWaiting, this, &DataSource::movesWaiting);
        connect(m_dataset, &Dataset::movesSettled, this, &DataSource::movesSettled);
        connect(m_dataset, &QObject::destroyed, this, [this] { m_dataset = nullptr; });
    }
    emit datasetChanged();
}

} // namespace db
