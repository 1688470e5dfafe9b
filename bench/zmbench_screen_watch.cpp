// Times a program from outside by what reaches the screen of the X server of
// DISPLAY: it starts the command, waits for its top-level window to be mapped
// (the title holding TITLE, or beginning with it when TITLE starts with "^";
// one unmapped again, such as a splash screen, does not count), and follows
// every change of the screen through XDamage on the root window. Under a window
// manager the window is looked for in the frames it puts top-level windows in. A key may be sent through XTest once the window
// has painted. The program is painted when the screen has stayed unchanged
// for QUIET ms; with --cpu it is idle once, in addition, its processes' CPU
// time grew by less than 30 ms over the same stretch. Prints (ms from start):
//   mapped N      the window mapped
//   key N         the key sent (with --key)
//   painted N     the last change of the screen before the quiet stretch
//                 (with --rows N, one that leaves at least N lines of text in
//                 the window's left half: the rows of a listed pane, not a
//                 pane still saying it loads)
//   idle N        the start of the CPU-quiet stretch, never before painted (--cpu)
//   settled N     the last change of the screen of any part (--aside)
//   ink F         the share of the window's pixels not of its commonest colour
//   size WxH      the window's size when the screen was quiet
// then ends the command's process group. Exit status: 0 when every step
// happened, 3 when one did not (no window, no change of the screen after the
// key, the time limit), 2 for bad arguments.
//   zmbench_screen_watch [--title T] [--quiet MS] [--limit MS] [--key ctrl+End]
//                        [--cpu] [--existing] [--aside PX] [--rows N] -- COMMAND [ARG ...]
// With --aside a pane PX wide at the window's right edge fills in on its own
// (the viewer's Info pane, which waits for a metadata reader): a change lying
// wholly inside it does not count for painted, only for settled; the quiet
// stretch is still that of the whole screen, so the picture checked is the
// one at rest.
// With --existing the window is one already on the screen (a running program
// that the command hands work to, as a second start does): the watcher first
// waits, untimed, until such a window is shown and the screen has been quiet
// for QUIET ms, then starts the command; the window counts as mapped at the
// start, and painted needs a change of the screen after it.
// ZM_WATCH_TRACE=1 prints the time and area of every change of the screen on stderr;
// ZM_WATCH_SHOTS=DIR (with it) also saves the screen after each batch of
// changes as DIR/NNN-MS.ppm, so each state the screen went through can be seen
// (the grab takes a few milliseconds: a traced run is not a timed one).
#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;
TClock::time_point Start;

double Ms(TClock::time_point t) { return std::chrono::duration<double, std::milli>(t - Start).count(); }

struct TOptions
{
    std::string Title;
    std::string Key;
    int QuietMs = 700;
    int LimitMs = 60000;
    bool Cpu = false;
    bool Existing = false;
    int AsidePx = 0;
    int Rows = 0;
    char **Command = nullptr;
};

bool ParseOptions(int argc, char **argv, TOptions &o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> const char * { return i + 1 < argc ? argv[++i] : nullptr; };
        const char *v = nullptr;
        if (a == "--") {
            o.Command = argv + i + 1;
            return i + 1 < argc;
        } else if (a == "--title" && (v = next()))
            o.Title = v;
        else if (a == "--key" && (v = next()))
            o.Key = v;
        else if (a == "--quiet" && (v = next()))
            o.QuietMs = std::atoi(v);
        else if (a == "--limit" && (v = next()))
            o.LimitMs = std::atoi(v);
        else if (a == "--aside" && (v = next()))
            o.AsidePx = std::atoi(v);
        else if (a == "--rows" && (v = next()))
            o.Rows = std::atoi(v);
        else if (a == "--existing")
            o.Existing = true;
        else if (a == "--cpu")
            o.Cpu = true;
        else
            return false;
    }
    return false;
}

std::string Lower(std::string s)
{
    for (char &c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// user + system time of a process and all its descendants, in clock ticks.
long long TreeTicks(pid_t pid)
{
    char path[96];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    FILE *f = std::fopen(path, "re");
    if (!f)
        return 0;
    char buf[4096];
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    long long ticks = 0;
    if (const char *p = std::strrchr(buf, ')')) {
        unsigned long long ut = 0, st = 0;
        // after ") ": state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime stime
        if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &ut, &st) == 2)
            ticks = (long long)(ut + st);
    }
    std::snprintf(path, sizeof path, "/proc/%d/task", int(pid));
    if (DIR *tasks = opendir(path)) {
        while (dirent *t = readdir(tasks)) {
            if (t->d_name[0] == '.')
                continue;
            char cpath[160];
            std::snprintf(cpath, sizeof cpath, "/proc/%d/task/%s/children", int(pid), t->d_name);
            if (FILE *c = std::fopen(cpath, "re")) {
                int child = 0;
                while (std::fscanf(c, "%d", &child) == 1)
                    ticks += TreeTicks(child);
                std::fclose(c);
            }
        }
        closedir(tasks);
    }
    return ticks;
}

xcb_atom_t Atom(xcb_connection_t *c, const char *name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> r(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr), &std::free);
    return r ? r->atom : XCB_ATOM_NONE;
}

std::string Property(xcb_connection_t *c, xcb_window_t w, xcb_atom_t property)
{
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> r(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr),
        &std::free);
    if (!r)
        return {};
    return std::string(static_cast<const char *>(xcb_get_property_value(r.get())), size_t(xcb_get_property_value_length(r.get())));
}

// The share of a window's pixels that differ from its commonest colour.
double Ink(xcb_connection_t *c, xcb_window_t w)
{
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> g(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr), &std::free);
    if (!g || g->width == 0 || g->height == 0)
        return -1;
    std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> img(
        xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0, g->width, g->height, ~0u), nullptr),
        &std::free);
    if (!img || img->depth < 24)
        return -1;
    const auto *px = reinterpret_cast<const uint32_t *>(xcb_get_image_data(img.get()));
    const size_t count = size_t(xcb_get_image_data_length(img.get())) / 4;
    std::unordered_map<uint32_t, size_t> colours;
    size_t top = 0;
    for (size_t i = 0; i < count; ++i)
        top = std::max(top, ++colours[px[i] & 0xffffff]);
    return count ? 1.0 - double(top) / double(count) : -1;
}

// The lines of text in the left half of a window: bands of pixel rows that
// hold dark pixels, parted by rows without. A pane of listed rows shows one a
// row; a pane that says it is still loading shows one or two.
int TextLines(xcb_connection_t *c, xcb_window_t w)
{
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> g(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr), &std::free);
    if (!g || g->width < 2 || g->height == 0)
        return 0;
    const int width = g->width / 2;
    std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> img(
        xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0, uint16_t(width), g->height, ~0u),
                            nullptr),
        &std::free);
    if (!img || img->depth < 24 || size_t(xcb_get_image_data_length(img.get())) < size_t(width) * g->height * 4)
        return 0;
    const auto *px = reinterpret_cast<const uint32_t *>(xcb_get_image_data(img.get()));
    const auto dark = [](uint32_t p) { return ((p >> 16) & 0xff) < 110 && ((p >> 8) & 0xff) < 110 && (p & 0xff) < 110; };
    int lines = 0;
    bool inLine = false;
    for (int y = 0; y < g->height; ++y) {
        const uint32_t *row = px + size_t(y) * size_t(width);
        const bool inked = std::any_of(row, row + width, dark);
        lines += inked && !inLine;
        inLine = inked;
    }
    return lines;
}

struct TKey
{
    std::vector<uint32_t> Modifiers;
    uint32_t Sym = 0;
};

bool ParseKey(const std::string &spec, TKey &key)
{
    static const std::unordered_map<std::string, uint32_t> syms = {
        {"ctrl", 0xffe3}, {"shift", 0xffe1}, {"alt", 0xffe9},  {"end", 0xff57},    {"home", 0xff50},
        {"next", 0xff56}, {"prior", 0xff55}, {"return", 0xff0d}, {"backspace", 0xff08}, {"escape", 0xff1b}};
    size_t from = 0;
    while (true) {
        const size_t plus = spec.find('+', from);
        const std::string part = Lower(spec.substr(from, plus == std::string::npos ? std::string::npos : plus - from));
        uint32_t sym = 0;
        if (auto it = syms.find(part); it != syms.end())
            sym = it->second;
        else if (part.size() == 1)
            sym = uint32_t(static_cast<unsigned char>(part[0]));
        else
            return false;
        if (plus == std::string::npos) {
            key.Sym = sym;
            return true;
        }
        key.Modifiers.push_back(sym);
        from = plus + 1;
    }
}

xcb_keycode_t KeycodeOf(xcb_connection_t *c, uint32_t sym)
{
    const xcb_setup_t *setup = xcb_get_setup(c);
    const int first = setup->min_keycode, count = setup->max_keycode - setup->min_keycode + 1;
    std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> r(
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, xcb_keycode_t(first), uint8_t(count)), nullptr),
        &std::free);
    if (!r)
        return 0;
    const xcb_keysym_t *keysyms = xcb_get_keyboard_mapping_keysyms(r.get());
    const int per = r->keysyms_per_keycode;
    for (int k = 0; k < count; ++k)
        for (int j = 0; j < per; ++j)
            if (keysyms[k * per + j] == sym)
                return xcb_keycode_t(first + k);
    return 0;
}

void SendKey(xcb_connection_t *c, xcb_window_t root, const TKey &key)
{
    std::vector<xcb_keycode_t> mods;
    for (uint32_t m : key.Modifiers)
        mods.push_back(KeycodeOf(c, m));
    const xcb_keycode_t code = KeycodeOf(c, key.Sym);
    for (xcb_keycode_t m : mods)
        xcb_test_fake_input(c, XCB_KEY_PRESS, m, XCB_CURRENT_TIME, root, 0, 0, 0);
    xcb_test_fake_input(c, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, root, 0, 0, 0);
    xcb_test_fake_input(c, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, root, 0, 0, 0);
    for (auto it = mods.rbegin(); it != mods.rend(); ++it)
        xcb_test_fake_input(c, XCB_KEY_RELEASE, *it, XCB_CURRENT_TIME, root, 0, 0, 0);
    xcb_flush(c);
}

// Whether a window's names (its _NET_WM_NAME and WM_NAME, one a line, lower
// case) hold title; a title starting with "^" must begin one of them (a
// program's dialog titled "Something — Program" is then not its main window).
bool TitleMatches(const std::string &names, const std::string &title)
{
    if (title.empty())
        return true;
    if (title[0] != '^')
        return names.find(title) != std::string::npos;
    const std::string start = title.substr(1);
    for (size_t line = 0; line != std::string::npos && line <= names.size();) {
        if (names.compare(line, start.size(), start) == 0)
            return true;
        const size_t end = names.find('\n', line);
        line = end == std::string::npos ? end : end + 1;
    }
    return false;
}

std::vector<xcb_window_t> Children(xcb_connection_t *c, xcb_window_t parent)
{
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr), &std::free);
    if (!tree)
        return {};
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    return {children, children + xcb_query_tree_children_length(tree.get())};
}

// The window of a top-level one whose title holds title (lower case): the
// top-level window itself, or the program's window that a window manager
// put in it as its frame; 0 when neither has it.
xcb_window_t TitledIn(xcb_connection_t *c, xcb_window_t top, xcb_atom_t netName, const std::string &title)
{
    const auto titled = [&](xcb_window_t w) {
        return TitleMatches(Lower(Property(c, w, netName) + "\n" + Property(c, w, XCB_ATOM_WM_NAME)), title);
    };
    if (titled(top))
        return top;
    for (const xcb_window_t inner : Children(c, top))
        if (titled(inner))
            return inner;
    return 0;
}

// A viewable top-level window whose title holds title (lower case), or 0.
xcb_window_t ShownWindow(xcb_connection_t *c, xcb_window_t root, xcb_atom_t netName, const std::string &title)
{
    for (const xcb_window_t top : Children(c, root)) {
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> a(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, top), nullptr), &std::free);
        if (!a || a->map_state != XCB_MAP_STATE_VIEWABLE || a->override_redirect)
            continue;
        if (const xcb_window_t w = TitledIn(c, top, netName, title))
            return w;
    }
    return 0;
}

// The left edge of the pane aside (in root coordinates) of a window: its
// right edge less the pane's width.
int AsideLeft(xcb_connection_t *c, xcb_window_t root, xcb_window_t w, int asidePx)
{
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> g(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr), &std::free);
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> at(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr), &std::free);
    if (!g || !at)
        return -1;
    return at->dst_x + g->width - asidePx;
}

// Waits for a shown window titled title and the screen quiet for the quiet
// time (within the limit): the window, or 0.
xcb_window_t SettledWindow(xcb_connection_t *c, xcb_window_t root, xcb_atom_t netName, const std::string &title,
                           uint8_t damageEvent, xcb_damage_damage_t damage, const TOptions &o)
{
    const TClock::time_point begin = TClock::now();
    TClock::time_point lastChange = begin;
    pollfd pfd{xcb_get_file_descriptor(c), POLLIN, 0};
    for (;;) {
        while (xcb_generic_event_t *e = xcb_poll_for_event(c)) {
            if ((e->response_type & 0x7f) == damageEvent + XCB_DAMAGE_NOTIFY) {
                lastChange = TClock::now();
                xcb_damage_subtract(c, damage, XCB_NONE, XCB_NONE);
            }
            std::free(e);
        }
        xcb_flush(c);
        const TClock::time_point now = TClock::now();
        if (const xcb_window_t w = ShownWindow(c, root, netName, title);
            w && std::chrono::duration<double, std::milli>(now - lastChange).count() >= o.QuietMs)
            return w;
        if (std::chrono::duration<double, std::milli>(now - begin).count() > o.LimitMs || xcb_connection_has_error(c))
            return 0;
        poll(&pfd, 1, 20);
    }
}

// The whole screen as a binary PPM picture.
void SaveScreen(xcb_connection_t *c, xcb_window_t root, const std::string &path)
{
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> g(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, root), nullptr), &std::free);
    if (!g)
        return;
    std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> img(
        xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, 0, 0, g->width, g->height, ~0u), nullptr),
        &std::free);
    if (!img || img->depth < 24)
        return;
    FILE *f = std::fopen(path.c_str(), "wbe");
    if (!f)
        return;
    std::fprintf(f, "P6\n%d %d\n255\n", g->width, g->height);
    const auto *px = reinterpret_cast<const uint32_t *>(xcb_get_image_data(img.get()));
    std::vector<unsigned char> row(size_t(g->width) * 3);
    for (int y = 0; y < g->height; ++y) {
        for (int x = 0; x < g->width; ++x) {
            const uint32_t p = px[size_t(y) * g->width + x];
            row[size_t(x) * 3] = (p >> 16) & 0xff;
            row[size_t(x) * 3 + 1] = (p >> 8) & 0xff;
            row[size_t(x) * 3 + 2] = p & 0xff;
        }
        std::fwrite(row.data(), 1, row.size(), f);
    }
    std::fclose(f);
}

} // namespace

int main(int argc, char **argv)
{
    TOptions o;
    TKey key;
    if (!ParseOptions(argc, argv, o) || (!o.Key.empty() && !ParseKey(o.Key, key))) {
        std::fprintf(stderr, "usage: zmbench_screen_watch [--title T] [--quiet MS] [--limit MS] [--key ctrl+End] [--cpu] [--existing] [--aside PX] [--rows N] -- COMMAND ...\n");
        return 2;
    }
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    const xcb_query_extension_reply_t *damageExt = xcb_get_extension_data(c, &xcb_damage_id);
    if (!damageExt || !damageExt->present) {
        std::fprintf(stderr, "the X server has no DAMAGE\n");
        return 2;
    }
    free(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
    const xcb_damage_damage_t damage = xcb_generate_id(c);
    // Traced, or with a pane aside, every rectangle is reported: the trace
    // then shows what changed, and a change of the pane alone is told apart.
    xcb_damage_create(c, damage, root,
                      std::getenv("ZM_WATCH_TRACE") || o.AsidePx > 0 ? XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES
                                                    : XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    const xcb_atom_t netName = Atom(c, "_NET_WM_NAME");
    xcb_flush(c);

    const std::string title = Lower(o.Title);
    xcb_window_t window = 0;
    if (o.Existing && !(window = SettledWindow(c, root, netName, title, damageExt->first_event, damage, o))) {
        std::printf("error: no window%s%s was shown and quiet\n", title.empty() ? "" : " titled ", o.Title.c_str());
        return 3;
    }

    Start = TClock::now();
    if (std::getenv("ZM_WATCH_TRACE")) // the clock's reading at the start, to set a program's own log beside the changes
        std::fprintf(stderr, "start %.1f\n", std::chrono::duration<double, std::milli>(Start.time_since_epoch()).count());
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        // What the program prints is not the watcher's output.
        if (const int null = open("/dev/null", O_WRONLY); null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        execvp(o.Command[0], o.Command);
        _exit(127);
    }
    setpgid(pid, pid);

    std::vector<std::pair<xcb_window_t, double>> candidates; // mapped top-levels, by their map time
    xcb_window_t windowTop = window; // the top-level window that holds it: its frame under a window manager
    double mapped = window ? 0 : -1, keySent = -1, lastDamage = -1, damageAfterKey = -1;
    double lastMainDamage = -1; // the last change outside the pane aside
    int asideLeft = -1;         // where the pane aside starts; -1: none (yet)
    const long tickMs = 1000 / sysconf(_SC_CLK_TCK);
    long long quietTicks = 0;
    double cpuQuietSince = -1, painted = -1, idle = -1;
    double rowsMissingAt = -2; // the last change of the screen after which too few lines of text showed (--rows)
    bool gone = false;
    const char *shots = std::getenv("ZM_WATCH_TRACE") ? std::getenv("ZM_WATCH_SHOTS") : nullptr;
    int shotCount = 0;
    pollfd pfd{xcb_get_file_descriptor(c), POLLIN, 0};
    while (true) {
        const double now = Ms(TClock::now());
        const double damageBefore = lastDamage;
        if (now > o.LimitMs)
            break;
        int status = 0;
        if (!gone && waitpid(pid, &status, WNOHANG) == pid)
            gone = true;
        if (gone && window == 0)
            break;
        while (xcb_generic_event_t *e = xcb_poll_for_event(c)) {
            const double t = Ms(TClock::now());
            const uint8_t type = e->response_type & 0x7f;
            if (type == damageExt->first_event + XCB_DAMAGE_NOTIFY) {
                if (std::getenv("ZM_WATCH_TRACE")) {
                    const auto *d = reinterpret_cast<const xcb_damage_notify_event_t *>(e);
                    std::fprintf(stderr, "damage %.0f %dx%d+%d+%d\n", t, d->area.width, d->area.height, d->area.x,
                                 d->area.y);
                }
                lastDamage = t;
                const auto *d = reinterpret_cast<const xcb_damage_notify_event_t *>(e);
                if (asideLeft < 0 || d->area.x < asideLeft) {
                    lastMainDamage = t;
                    if (keySent >= 0 && damageAfterKey < 0)
                        damageAfterKey = t;
                }
                xcb_damage_subtract(c, damage, XCB_NONE, XCB_NONE);
            } else if (type == XCB_UNMAP_NOTIFY && window != 0
                       && reinterpret_cast<xcb_unmap_notify_event_t *>(e)->window == windowTop) {
                candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                                [&](const auto &w) { return w.first == windowTop; }),
                                 candidates.end());
                window = windowTop = 0; // a passing window (a splash screen): the main window is still to come
                mapped = -1;
            } else if (type == XCB_MAP_NOTIFY && window == 0) {
                const auto *m = reinterpret_cast<xcb_map_notify_event_t *>(e);
                // Helper windows (a 1x1 group leader, a selection owner) are not the window.
                std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> g(
                    xcb_get_geometry_reply(c, xcb_get_geometry(c, m->window), nullptr), &std::free);
                if (!m->override_redirect && g && g->width >= 100 && g->height >= 100)
                    candidates.push_back({m->window, t});
            }
            std::free(e);
        }
        if (shots && lastDamage != damageBefore) {
            char name[64];
            std::snprintf(name, sizeof name, "/%03d-%.0f.ppm", shotCount++, lastDamage);
            SaveScreen(c, root, shots + std::string(name));
        }
        // A window may get its title after it was mapped: the candidates are
        // looked at until one has it; its map is the time taken.
        for (auto it = candidates.begin(); window == 0 && it != candidates.end(); ++it) {
            if (const xcb_window_t titled = TitledIn(c, it->first, netName, title)) {
                window = titled;
                windowTop = it->first;
                mapped = it->second;
                if (o.AsidePx > 0)
                    asideLeft = AsideLeft(c, root, window, o.AsidePx);
            }
        }
        xcb_flush(c);
        if (xcb_connection_has_error(c))
            break;
        const double t = Ms(TClock::now());
        if (window != 0 && !o.Key.empty() && keySent < 0 && lastDamage > mapped) {
            SendKey(c, root, key);
            keySent = Ms(TClock::now());
        }
        if (window != 0 && (o.Key.empty() || keySent >= 0)) {
            if (o.Cpu) {
                const long long ticks = TreeTicks(pid);
                if (cpuQuietSince < 0 || (ticks - quietTicks) * tickMs >= 30) {
                    cpuQuietSince = t;
                    quietTicks = ticks;
                }
            }
            // Quiet counts once the window has drawn: a window mapped without a
            // background shows nothing until its program paints.
            const bool screenQuiet = lastDamage >= mapped && (!o.Existing || lastDamage >= 0) && t - std::max(lastDamage, keySent) >= o.QuietMs;
            const bool cpuQuiet = !o.Cpu || t - cpuQuietSince >= o.QuietMs;
            // The picture is read once per change of the screen: a pane
            // still loading keeps the wait going until its rows are drawn.
            bool rowsShown = true;
            if (screenQuiet && cpuQuiet && o.Rows > 0) {
                if (lastDamage == rowsMissingAt)
                    rowsShown = false;
                else if (TextLines(c, window) < o.Rows) {
                    rowsMissingAt = lastDamage;
                    rowsShown = false;
                }
            }
            if (screenQuiet && cpuQuiet && rowsShown) {
                painted = std::max(o.AsidePx > 0 ? lastMainDamage : lastDamage, mapped);
                idle = std::max(painted, cpuQuietSince);
                break;
            }
        }
        poll(&pfd, 1, 10);
    }
    const double ink = window ? Ink(c, window) : -1;
    int width = 0, height = 0;
    if (window) {
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> g(
            xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr), &std::free);
        if (g) {
            width = g->width;
            height = g->height;
        }
    }
    kill(-pid, SIGTERM);
    for (int i = 0; i < 200 && waitpid(pid, nullptr, WNOHANG) == 0; ++i)
        usleep(10000);
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);

    bool ok = true;
    if (mapped < 0) {
        std::printf("error: no window%s%s was mapped\n", title.empty() ? "" : " titled ", o.Title.c_str());
        ok = false;
    } else
        std::printf("mapped %.0f\n", mapped);
    if (!o.Key.empty()) {
        if (keySent < 0 || damageAfterKey < 0) {
            std::printf("error: the screen did not change after the key %s\n", o.Key.c_str());
            ok = false;
        } else
            std::printf("key %.0f\n", keySent);
    }
    if (painted < 0 && rowsMissingAt >= -1) {
        std::printf("error: fewer than %d lines of text were on the screen within %d ms\n", o.Rows, o.LimitMs);
        ok = false;
    } else if (painted < 0) {
        std::printf("error: the screen was not quiet within %d ms\n", o.LimitMs);
        ok = false;
    } else {
        std::printf("painted %.0f\n", painted);
        if (o.Cpu)
            std::printf("idle %.0f\n", idle);
        if (o.AsidePx > 0)
            std::printf("settled %.0f\n", std::max(lastDamage, mapped));
    }
    std::printf("ink %.3f\n", ink);
    if (window)
        std::printf("size %dx%d\n", width, height);
    return ok ? 0 : 3;
}
