#include "CliWorkspace.h"

#include "DataAccess.h"
#include "Settings.h"

#include <exception>

namespace {

/// The text of the exception being handled, or nothing when none is.
QString currentErrorText()
{
    const std::exception_ptr current = std::current_exception();
    if (!current)
        return QString();
    try {
        std::rethrow_exception(current);
    } catch (const db::DbError &e) {
        return e.message();
    } catch (const SettingsError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("erro desconhecido");
    }
}

} // namespace

int CliWorkspace::messageBox(const QString &text, const QString &caption, unsigned flags)
{
    m_messages << caption + u' ' + text;
    m_lastText = text;
    // The run shows one message for every failure; it does so while it is still handling the
    // error that brought it there, so the error's own text (the server's, as a rule) can be
    // kept for the operator.
    const QString error = currentErrorText();
    if (!error.isEmpty())
        m_errorText = error;
    return (flags & mb::YesNo) ? mb::IdNo : mb::IdOk;
}

void CliWorkspace::clear()
{
    m_messages.clear();
    m_errorText.clear();
    m_lastText.clear();
}
