#include "FbClient.h"

#include "Handles.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <array>

using namespace Firebird;

namespace db::fb {

IMaster *master() {
    static IMaster *const m = fb_get_master_interface();
    return m;
}

IUtil *util() {
    static IUtil *const u = master()->getUtilInterface();
    return u;
}

IProvider *provider() {
    // Kept for the whole process: the client shuts its providers down itself at exit.
    static IProvider *const p = master()->getDispatcher();
    return p;
}

Status::Status() : BaseStatusWrapper(master()->getStatus()) {}

Status::~Status() {
    status->dispose();
}

void Status::checkException(Status *status) {
    if (status->dirty && (status->getState() & IStatus::STATE_ERRORS))
        throw toDbError(status->status);
}

DbError toDbError(IStatus *status) {
    char buffer[2048];
    util()->formatStatus(buffer, sizeof buffer, status);
    long code = 0;
    const intptr_t *errors = status->getErrors();
    if (errors && errors[0] == isc_arg_gds)
        code = static_cast<long>(errors[1]);
    // The client formats its messages in the system's locale; they are plain ASCII in practice,
    // and Windows-1252 keeps any other byte readable. A message that fills the buffer (one
    // naming a very long location) comes back without its terminating zero.
    return DbError(decodeText(buffer, static_cast<qsizetype>(qstrnlen(buffer, sizeof buffer))), code);
}

namespace {

// One character per byte: the table is filled once from the toolkit's own Windows-1252
// decoder, so decoding a column is a lookup per byte instead of a converter call per value.
const std::array<char16_t, 256> &decodeTable() {
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> t{};
        QStringDecoder decoder("windows-1252");
        for (int i = 0; i < 256; ++i) {
            const char byte = static_cast<char>(i);
            const QString s = decoder.decode(QByteArrayView(&byte, 1));
            decoder.resetState();
            t[static_cast<std::size_t>(i)] = s.isEmpty() ? u'\uFFFD' : s.at(0).unicode();
        }
        return t;
    }();
    return table;
}

} // namespace

QString decodeText(const char *bytes, qsizetype length) {
    const auto &table = decodeTable();
    QString out(length, Qt::Uninitialized);
    QChar *dst = out.data();
    for (qsizetype i = 0; i < length; ++i)
        dst[i] = QChar(table[static_cast<unsigned char>(bytes[i])]);
    return out;
}

QByteArray encodeText(const QString &text) {
    QStringEncoder encoder("windows-1252");
    return encoder.encode(text);
}

namespace {

QByteArray buildTpb(std::initializer_list<unsigned char> tags) {
    Status st;
    const Owned<IXpbBuilder> tpb(util()->getXpbBuilder(&st, IXpbBuilder::TPB, nullptr, 0));
    for (unsigned char tag : tags)
        tpb->insertTag(&st, tag);
    return QByteArray(reinterpret_cast<const char *>(tpb->getBuffer(&st)),
                      static_cast<qsizetype>(tpb->getBufferLength(&st)));
}

} // namespace

QByteArray transactionParameters(Isolation isolation) {
    switch (isolation) {
    case Isolation::ServerDefault:
        return {};
    case Isolation::ReadCommittedWait:
        return buildTpb({isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_wait, isc_tpb_write});
    }
    return {};
}

QByteArray catalogueTransactionParameters() {
    return buildTpb({isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_read, isc_tpb_nowait});
}

} // namespace db::fb
