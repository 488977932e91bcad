/*
 * Finds a top-level X window by its exact title and brings it forward, through xcb, opening a
 * fresh short connection for each call. findByTitle collects windows from the window manager's
 * client list, the root's children and their children. It asks for the _NET_WM_NAME and WM_NAME of
 * all of them in one batch and returns the first window whose decoded name equals the title.
 * bringToFront maps, stacks and focuses that window or, when it is not viewable, the viewable
 * windows that share its client leader or process id. A lookup set for testing replaces the X
 * search in findByTitle only, and without an X display both calls give up.
 */
#include "WindowFinder.h"

#include <QByteArray>
#include <QList>
#include <QSet>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Kept in a function-local static; while it holds an empty function, findByTitle searches the X
// server.
std::function<std::optional<WindowFinder::Id>(const QString &)> &lookupOverride()
{
    static std::function<std::optional<WindowFinder::Id>(const QString &)> lookup;
    return lookup;
}

/// Whether the program talks to an X display at all: not on Qt's offscreen (or any other
/// non-X) platform, and not without DISPLAY.
bool usesXDisplay()
{
    // An unset QT_QPA_PLATFORM counts as X, and so does any value that begins with "xcb".
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb"))
        return false;
    return !qgetenv("DISPLAY").isEmpty();
}

/// One short connection to the X server, with the EWMH atoms when they can be had.
class XConnection {
public:
    // Leaves m_c null, so that ok() is false, when there is no X display or the connection fails;
    // every other member assumes ok(). The screen number that xcb_connect writes selects which
    // screen's root window is used.
    XConnection()
    {
        if (!usesXDisplay())
            return;
        int screenNumber = 0;
        m_c = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(m_c)) {
            xcb_disconnect(m_c);
            m_c = nullptr;
            return;
        }
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_c));
        for (int i = 0; i < screenNumber && it.rem; ++i)
            xcb_screen_next(&it);
        m_root = it.data->root;
        // m_ewmhInitialised is set whatever the replies say, so the destructor always wipes what
        // was initialised; m_hasEwmh alone tells whether the atoms can be used, and otherwise
        // callers intern the atoms by name.
        xcb_intern_atom_cookie_t *cookies = xcb_ewmh_init_atoms(m_c, &m_ewmh);
        m_ewmhInitialised = true;
        m_hasEwmh = xcb_ewmh_init_atoms_replies(&m_ewmh, cookies, nullptr) != 0;
        m_screenNumber = screenNumber;
    }
    ~XConnection()
    {
        if (m_ewmhInitialised)
            xcb_ewmh_connection_wipe(&m_ewmh);
        if (m_c)
            xcb_disconnect(m_c);
    }
    // Copies are forbidden because each copy's destructor would wipe and disconnect the same
    // connection.
    XConnection(const XConnection &) = delete;
    XConnection &operator=(const XConnection &) = delete;

    bool ok() const { return m_c != nullptr; }
    xcb_connection_t *c() const { return m_c; }
    xcb_window_t root() const { return m_root; }
    bool hasEwmh() const { return m_hasEwmh; }
    xcb_ewmh_connection_t *ewmh() { return &m_ewmh; }
    int screenNumber() const { return m_screenNumber; }

    /// Children of a window in stacking order (bottom first).
    std::vector<xcb_window_t> children(xcb_window_t parent)
    {
        std::vector<xcb_window_t> result;
        // A failed query, such as one for a window that has gone, gives an empty list.
        xcb_query_tree_reply_t *reply = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, parent), nullptr);
        if (!reply)
            return result;
        const xcb_window_t *list = xcb_query_tree_children(reply);
        result.assign(list, list + xcb_query_tree_children_length(reply));
        std::free(reply);
        return result;
    }

    /// Windows a window manager lists as its clients (empty without one).
    std::vector<xcb_window_t> clientList()
    {
        std::vector<xcb_window_t> result;
        if (!m_hasEwmh)
            return result;
        xcb_ewmh_get_windows_reply_t reply;
        if (xcb_ewmh_get_client_list_reply(&m_ewmh, xcb_ewmh_get_client_list(&m_ewmh, m_screenNumber), &reply,
                                           nullptr)) {
            result.assign(reply.windows, reply.windows + reply.windows_len);
            xcb_ewmh_get_windows_reply_wipe(&reply);
        }
        return result;
    }

    /// Every top-level window: the root's children (mapped or not), the window manager's
    /// clients, and the windows one level below the root's children (clients in frames).
    std::vector<xcb_window_t> topLevelWindows()
    {
        // Client-list windows come first, then the root's children, then their children; the seen
        // set keeps the first place of a window listed twice, and findByTitle returns the first
        // match in this order.
        std::vector<xcb_window_t> result;
        QSet<xcb_window_t> seen;
        auto add = [&](xcb_window_t w) {
            if (!seen.contains(w)) {
                seen.insert(w);
                result.push_back(w);
            }
        };
        for (xcb_window_t w : clientList())
            add(w);
        const std::vector<xcb_window_t> rootChildren = children(m_root);
        for (xcb_window_t w : rootChildren)
            add(w);
        // Every child query is sent before any reply is read, so the second level costs one round
        // trip instead of one per window.
        std::vector<xcb_query_tree_cookie_t> cookies;
        cookies.reserve(rootChildren.size());
        for (xcb_window_t w : rootChildren)
            cookies.push_back(xcb_query_tree(m_c, w));
        for (xcb_query_tree_cookie_t cookie : cookies) {
            xcb_query_tree_reply_t *reply = xcb_query_tree_reply(m_c, cookie, nullptr);
            if (!reply)
                continue;
            const xcb_window_t *list = xcb_query_tree_children(reply);
            for (int i = 0; i < xcb_query_tree_children_length(reply); ++i)
                add(list[i]);
            std::free(reply);
        }
        return result;
    }

    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            m_c, xcb_intern_atom(m_c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        if (!reply)
            return XCB_ATOM_NONE;
        const xcb_atom_t a = reply->atom;
        std::free(reply);
        return a;
    }

    /// A 32-bit property's first value, or 0.
    quint32 cardinalProperty(xcb_window_t w, xcb_atom_t property)
    {
        // Asks for one 32-bit unit at offset 0, of any type; a missing property, a format other
        // than 32 or a short value give 0, which callers treat as no value.
        xcb_get_property_reply_t *reply =
            xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr);
        quint32 value = 0;
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
            std::memcpy(&value, xcb_get_property_value(reply), 4);
        std::free(reply);
        return value;
    }

    bool viewable(xcb_window_t w)
    {
        xcb_get_window_attributes_reply_t *reply =
            xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, w), nullptr);
        const bool result = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return result;
    }

    bool exists(xcb_window_t w)
    {
        // A window that no longer exists gets no reply, only an error; the pointer is compared
        // after free, and free of null does nothing.
        xcb_get_window_attributes_reply_t *reply =
            xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, w), nullptr);
        std::free(reply);
        return reply != nullptr;
    }

    /// Waits until the server has handled every request sent so far.
    void sync() { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }

private:
    xcb_connection_t *m_c = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_ewmh_connection_t m_ewmh{};
    bool m_ewmhInitialised = false;
    bool m_hasEwmh = false;
    int m_screenNumber = 0;
};

/// Decodes WM_NAME: Latin-1 text (STRING), UTF-8, or compound text holding ASCII, the Latin-1
/// right half and UTF-8 segments, which is what Xlib writes for titles outside Latin-1.
QString decodeLegacyName(const QByteArray &bytes, bool utf8, bool compound)
{
    // Example of compound text: "A", ESC % G, the bytes C3 A9, ESC % @, "B" decode to "AéB";
    // outside a UTF-8 segment each byte is taken as a Latin-1 code point.
    if (utf8)
        return QString::fromUtf8(bytes);
    if (!compound)
        return QString::fromLatin1(bytes);
    QString out;
    QByteArray utf8Run;
    bool inUtf8 = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char ch = bytes[i];
        if (ch == '\x1b' && i + 2 < bytes.size() && bytes[i + 1] == '%') {
            if (bytes[i + 2] == 'G') {
                inUtf8 = true;
            } else if (bytes[i + 2] == '@') {
                out += QString::fromUtf8(utf8Run);
                utf8Run.clear();
                inUtf8 = false;
            }
            i += 2;
            continue;
        }
        if (ch == '\x1b' && i + 2 < bytes.size()) { // designations of ASCII / Latin-1 halves
            i += 2;
            continue;
        }
        if (inUtf8)
            utf8Run.append(ch);
        else
            out += QChar(static_cast<uchar>(ch));
    }
    // A UTF-8 segment left open at the end is still decoded and appended.
    return out + QString::fromUtf8(utf8Run);
}

} // namespace

std::optional<WindowFinder::Id> WindowFinder::findByTitle(const QString &title)
{
    // The test lookup answers alone and no X connection is opened.
    if (lookupOverride())
        return lookupOverride()(title);
    XConnection x;
    if (!x.ok())
        return std::nullopt;
    const std::vector<xcb_window_t> windows = x.topLevelWindows();
    // Atoms come from the EWMH set when it could be had, otherwise they are interned by name.
    const xcb_atom_t utf8String = x.hasEwmh() ? x.ewmh()->UTF8_STRING : x.atom("UTF8_STRING");
    const xcb_atom_t compoundText = x.atom("COMPOUND_TEXT");
    const xcb_atom_t netWmName = x.hasEwmh() ? x.ewmh()->_NET_WM_NAME : x.atom("_NET_WM_NAME");

    // Ask for both names of every window at once, then read the answers.
    std::vector<xcb_get_property_cookie_t> netCookies;
    std::vector<xcb_get_property_cookie_t> legacyCookies;
    netCookies.reserve(windows.size());
    legacyCookies.reserve(windows.size());
    for (xcb_window_t w : windows) {
        // The modern name is asked only as UTF8_STRING; the legacy name is asked in any type. Each
        // request reads at most 4096 32-bit units.
        netCookies.push_back(xcb_get_property(x.c(), 0, w, netWmName, utf8String, 0, 4096));
        legacyCookies.push_back(xcb_get_property(x.c(), 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096));
    }
    std::optional<Id> found;
    // Every reply is read and freed even after a match, so no answer is left pending on the
    // connection.
    for (std::size_t i = 0; i < windows.size(); ++i) {
        xcb_get_property_reply_t *net = xcb_get_property_reply(x.c(), netCookies[i], nullptr);
        xcb_get_property_reply_t *legacy = xcb_get_property_reply(x.c(), legacyCookies[i], nullptr);
        if (!found) {
            QString name;
            bool named = false;
            // _NET_WM_NAME wins; WM_NAME is read only when no usable UTF-8 name came back. A
            // window with neither name never matches, not even an empty title.
            if (net && net->type == utf8String && net->format == 8) {
                name = QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(net)),
                                         xcb_get_property_value_length(net));
                named = true;
            } else if (legacy && legacy->type != XCB_ATOM_NONE && legacy->format == 8) {
                const QByteArray bytes(static_cast<const char *>(xcb_get_property_value(legacy)),
                                       xcb_get_property_value_length(legacy));
                name = decodeLegacyName(bytes, legacy->type == utf8String, legacy->type == compoundText);
                named = true;
            }
            // The comparison is exact and case-sensitive.
            if (named && name == title)
                found = windows[i];
        }
        std::free(net);
        std::free(legacy);
    }
    return found;
}

// Returns false without X, when the window is gone, or when nothing viewable can be raised.
bool WindowFinder::bringToFront(Id window)
{
    XConnection x;
    if (!x.ok())
        return false;
    const auto target = static_cast<xcb_window_t>(window);
    if (!x.exists(target))
        return false;

    // A hidden window (a program's unmapped application window) is not shown itself: the
    // visible top-level windows of the same program are brought forward instead.
    std::vector<xcb_window_t> raise;
    if (x.viewable(target)) {
        raise.push_back(target);
    } else {
        // A leader or process id of 0 means unknown and matches no other window.
        const xcb_atom_t leaderAtom = x.atom("WM_CLIENT_LEADER");
        const xcb_atom_t pidAtom = x.hasEwmh() ? x.ewmh()->_NET_WM_PID : x.atom("_NET_WM_PID");
        const quint32 leader = x.cardinalProperty(target, leaderAtom);
        const quint32 pid = x.cardinalProperty(target, pidAtom);
        // The root's children come in stacking order, bottom first, so the list keeps their order;
        // the client list then adds matching windows the root scan did not hold, such as clients
        // inside frames.
        for (xcb_window_t w : x.children(x.root())) {
            if (w == target || !x.viewable(w))
                continue;
            const bool sameLeader = leader != 0 && x.cardinalProperty(w, leaderAtom) == leader;
            const bool samePid = pid != 0 && x.cardinalProperty(w, pidAtom) == pid;
            if (sameLeader || samePid)
                raise.push_back(w);
        }
        for (xcb_window_t w : x.clientList()) {
            if (w == target || std::find(raise.begin(), raise.end(), w) != raise.end() || !x.viewable(w))
                continue;
            if ((leader != 0 && x.cardinalProperty(w, leaderAtom) == leader) ||
                (pid != 0 && x.cardinalProperty(w, pidAtom) == pid))
                raise.push_back(w);
        }
    }
    if (raise.empty())
        return false;

    // Keep the stacking order among them; the topmost one (a modal dialog over its window)
    // ends on top and gets the focus.
    for (xcb_window_t w : raise) {
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        // Each window is mapped and then put above all others in turn, so the last in the list
        // ends on top.
        xcb_map_window(x.c(), w);
        xcb_configure_window(x.c(), w, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    }
    const xcb_window_t active = raise.back();
    // The EWMH request asks the window manager to activate the window; the direct focus request
    // below also covers a desktop without EWMH.
    if (x.hasEwmh())
        xcb_ewmh_request_change_active_window(x.ewmh(), x.screenNumber(), active,
                                              XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL, XCB_CURRENT_TIME,
                                              XCB_WINDOW_NONE);
    xcb_set_input_focus(x.c(), XCB_INPUT_FOCUS_POINTER_ROOT, active, XCB_CURRENT_TIME);
    // Waits until the server has handled the requests, so they are not lost when x closes the
    // connection on return.
    x.sync();
    return true;
}

// An empty function restores the X search.
void WindowFinder::setLookupForTesting(std::function<std::optional<Id>(const QString &)> lookup)
{
    lookupOverride() = std::move(lookup);
}
