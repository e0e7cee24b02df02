// Variables of the macro language: the 93 environment variables, each a
// window onto a setting or a piece of editor state, and the user variables,
// kept in a chain of blocks (the global block and one block per running
// buffer execution) that gives dynamic scoping. Also the commands "set",
// "global", "local", "display" and "describe-variables".
#include "macro/eval.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "command/bind.h"
#include "command/input.h"
#include "command/main.h"
#include "display/display.h"
#include "display/window.h"
#include "edit/basic.h"
#include "edit/random.h"
#include "edit/region.h"
#include "edit/word.h"
#include "edit/abbrev.h"
#include "files/file.h"
#include "files/fileio.h"
#include "highlight/highlight.h"
#include "macro/exec.h"
#include "macro/seams.h"
#include "search/search.h"
#include "terminal/term.h"
#include "text/buffer.h"
#include "text/kill.h"
#include "text/line.h"
#include "text/undo.h"
#include "text/utf8.h"

// The variable blocks form one chain that starts at uv_head and ends at uv_global, which varinit
// creates. execute_program puts a block in front for the length of a buffer execution and takes it
// off again, so uv_head equals uv_global when nothing is running.
VarBlock *uv_global = nullptr;
VarBlock *uv_head = nullptr;

namespace {

// A value above this is ignored, not cut down: 1000 is taken, 1001 leaves the old width in place,
// and the assignment still reports TRUE.
constexpr int MAXTABSIZE = 1000;      // the widest tab stop "$hardtab" takes

// Shared by the getters that go through putenvbuf, so the next such reading overwrites the text. A
// caller that needs the value for longer must copy it, as desvars does.
std::array<char, NRESULT> envbuf{};   // the value of the variable last read
std::array<char, NSTRING> sres{};     // "$sres": nothing fills it
int saveflag = 0;                     // "$target": the flags of the last reading

const char *putenvbuf(const char *s) {
    bytecopy(envbuf.data(), s, NRESULT - 1);
    return envbuf.data();
}

// Copies v into a fixed array under two limits, the caller's max and the array's own size less one
// for the terminator. With an array of 80 and a max of 127, at most 79 characters are copied. A
// value that is too long is cut without a report, and the result is TRUE either way.
template <std::size_t N>
int copyto(std::array<char, N> &dst, const char *v, std::size_t max) {
    bytecopy(dst.data(), v, static_cast<int>(std::min(max, N - 1)));
    return TRUE;
}

// Short forms for the setters in the table: n reads the value as a number, t as a truth value. In
// setvar the parameter n hides this function.
int n(const char *v) { return asc_int(v); }
int t(const char *v) { return stol(v); }

// A hook whose function has no name gives a null pointer here, which fixnull turns into text that
// can be shown.
const char *hookname(const KeyBinding &kb) { return fixnull(getfname(&kb)); }
int sethook(KeyBinding &kb, const char *v) {
    setkey(&kb, v);   // an unknown name is reported; the set still succeeds
    return TRUE;
}

// cmdstr writes into a local array, so the text has to be moved to envbuf before the function
// returns.
const char *keytext(int c) {
    char text[NKEYTEXT];
    return putenvbuf(cmdstr(c, text));
}

const char *timetext() {
    const std::time_t now = std::time(nullptr);
    // ctime_r needs room for 26 bytes: a text such as "Thu Jan  1 00:00:00 1970", its newline and
    // the terminator.
    char buf[32];
    const char *s = ctime_r(&now, buf);
    if (s == nullptr)
        return "";
    putenvbuf(s);
    trimstr(envbuf.data());
    // The newline that ctime_r puts at the end must not become part of the value. The length test
    // keeps the index from going below zero when the text is empty.
    if (const std::size_t len = std::strlen(envbuf.data()); len > 0 && envbuf[len - 1] == '\n')
        envbuf[len - 1] = '\0';
    return envbuf.data();
}

// Replaces the character at the point by deleting it, inserting the new one and stepping back over
// it, so that the point ends on the new character and "$curchar" reads it back.
int setcurchar(const char *v) {
    // Only the low eight bits count: 321 gives 65, an "A".
    const int c = n(v) & 0xFF;
    // The character at the point goes whole: in UTF-8 mode it may be
    // several bytes, with the marks drawn on it.
    const Line *lp = curwp->dotline;
    // At the end of a line the length stays 1, since there is no text byte to measure; that is the
    // position which "$curchar" reads as 13.
    long len = 1;
    if (utf8mode && curwp->dotpos < lp->length)
        len = u8next(lp->text(), lp->length, curwp->dotpos) - curwp->dotpos;
    ldelete(len, FALSE);
    // 13 stands for the line end here as it does in the getter, so it splits the line instead of
    // putting a control character into it.
    const int s = c == 13 ? lnewline() : linsert(1, c);
    // The step back is made only after a successful insertion; otherwise the point would move onto
    // the character before it. The assignment reports TRUE in both cases.
    if (s == TRUE)
        backchar(FALSE, 1);
    return TRUE;
}

int setcbflags(const char *v) {
    // Only the invisible and changed bits can be set from a macro. The other bits, BUF_TRUNCATED
    // among them, keep their state whatever number is given.
    curbp->flags = static_cast<uint8_t>((curbp->flags & ~(BUF_INVISIBLE | BUF_CHANGED)) |
                                        (n(v) & (BUF_INVISIBLE | BUF_CHANGED)));
    lchange(WIN_MODE);
    return TRUE;
}

int setcfname(const char *v) {
    // Changing the file name is what "change-file-name" does, which
    // restricted mode refuses.
    if (restflag)
        return resterr();
    setfield(curbp->filename, v);
    curwp->flags |= WIN_MODE;
    return TRUE;
}

int setdeskcolor(const char *v) {
    // mkupper is handed a private copy because the value is const and belongs to the caller.
    std::array<char, NSTRING> name{};
    copyto(name, v, NSTRING - 1);
    const int c = lookup_color(mkupper(name.data()));
    // A name that lookup_color does not know leaves the colour as it was, and the assignment still
    // succeeds. The whole screen is marked for redrawing only when a colour was found.
    if (c >= 0) {
        deskcolor = c;
        sgarbf = TRUE;
    }
    return TRUE;
}

int setpalette(const char *v) {
    copyto(palstr, v, 48);
    // spal gets the stored text, already cut to 48 characters, so that "$palette" reads back
    // exactly what was applied.
    spal(palstr.data());
    return TRUE;
}

int setundoflag(const char *v) {
    const int want = t(v) ? TRUE : FALSE;
    // Both sides are brought to TRUE or FALSE first, because any non-zero number counts as true.
    // Setting the flag to the state it already has therefore leaves the undo information alone,
    // while a change in either direction calls undo_dump before the flag is switched.
    if (want != (undoflag ? TRUE : FALSE))
        undo_dump();
    undoflag = want;
    return TRUE;
}

int truthset(int &flag, const char *v) {
    flag = t(v);
    return TRUE;
}

// One row per variable. The pointer from get may lead to live editor state, to a constant or to a
// buffer that is used again, so it is good only until the next reading or change. The names are
// string literals, which envname relies on for their terminator.
struct EnvVar {
    std::string_view name;
    const char *(*get)();
    int (*set)(const char *v);   // nullptr: read-only, assignment ignored
};

// The lambdas capture nothing and so turn into plain function pointers. That lets the table be
// constexpr and be checked by the assertions below it. A new entry goes in at its alphabetical
// place.
constexpr std::array envars = {
    EnvVar{"abbell", []() -> const char * { return ltos(ab_bell); }, [](const char *v) { return truthset(ab_bell, v); }},
    EnvVar{"abcap", []() -> const char * { return ltos(ab_cap); }, [](const char *v) { return truthset(ab_cap, v); }},
    EnvVar{"abquick", []() -> const char * { return ltos(ab_quick); }, [](const char *v) { return truthset(ab_quick, v); }},
    EnvVar{"acount", []() -> const char * { return int_asc(gacount); }, [](const char *v) { gacount = n(v); return TRUE; }},
    EnvVar{"asave", []() -> const char * { return int_asc(gasave); }, [](const char *v) { gasave = n(v); return TRUE; }},
    EnvVar{"bufhook", []() -> const char * { return hookname(bufhook); }, [](const char *v) { return sethook(bufhook, v); }},
    EnvVar{"cbflags", []() -> const char * { return int_asc(curbp->flags); }, setcbflags},
    EnvVar{"cbufname", []() -> const char * { return curbp->name.data(); },
           [](const char *v) { setfield(curbp->name, v); curwp->flags |= WIN_MODE; return TRUE; }},
    EnvVar{"cfname", []() -> const char * { return curbp->filename.data(); }, setcfname},
    EnvVar{"cmdhook", []() -> const char * { return hookname(cmdhook); }, [](const char *v) { return sethook(cmdhook, v); }},
    EnvVar{"cmode", []() -> const char * { return int_asc(static_cast<int>(curbp->modes)); },
           [](const char *v) { curbp->modes = static_cast<uint32_t>(n(v)); curwp->flags |= WIN_MODE; return TRUE; }},
    EnvVar{"curchar",
           []() -> const char * {
               const Line *lp = curwp->dotline;
               // At or past the end of the line the value is 13. The cast keeps bytes above 127
               // positive, so the byte 0xC3 reads as 195. In a character of several bytes this is
               // the byte at the point only.
               const int c = curwp->dotpos >= lp->length ? 13 : static_cast<unsigned char>(lp->text()[curwp->dotpos]);
               return int_asc(c);
           },
           setcurchar},
    EnvVar{"curcol", []() -> const char * { return int_asc(getccol(FALSE)); }, [](const char *v) { return setccol(n(v)); }},
    EnvVar{"curline", []() -> const char * { return int_asc(getlinenum(curbp, curwp->dotline)); },
           [](const char *v) { return gotoline(TRUE, n(v)); }},
    EnvVar{"curwidth", []() -> const char * { return int_asc(term.cols); }, [](const char *v) { return newwidth(TRUE, n(v)); }},
    EnvVar{"curwind", []() -> const char * { return int_asc(getcwnum()); }, [](const char *v) { return nextwind(TRUE, n(v)); }},
    EnvVar{"cwline", []() -> const char * { return int_asc(getwpos()); },
           [](const char *v) { return forwline(TRUE, n(v) - getwpos()); }},
    EnvVar{"debug", []() -> const char * { return ltos(macbug); }, [](const char *v) { return truthset(macbug, v); }},
    EnvVar{"deskcolor", []() -> const char * { return color_name(deskcolor); }, setdeskcolor},
    EnvVar{"diagflag", []() -> const char * { return ltos(diagflag); }, [](const char *v) { return truthset(diagflag, v); }},
    EnvVar{"discmd", []() -> const char * { return ltos(discmd); }, [](const char *v) { return truthset(discmd, v); }},
    EnvVar{"disinp", []() -> const char * { return ltos(disinp); }, [](const char *v) { return truthset(disinp, v); }},
    EnvVar{"disphigh", []() -> const char * { return ltos(disphigh); },
           [](const char *v) {
               const int was = disphigh;
               disphigh = t(v);
               // The windows are redrawn only when the stored value really changed, so a macro may
               // set the same value again without causing a redraw.
               if (was != disphigh)
                   upwind();
               return TRUE;
           }},
    EnvVar{"dispundo", []() -> const char * { return ltos(dispundo); }, [](const char *v) { return truthset(dispundo, v); }},
    // Beyond the designed 91: how long the rest of a key sequence is waited
    // for, in milliseconds; a value outside 0 to 10000 is ignored.
    EnvVar{"esctime", []() -> const char * { return int_asc(esctime); },
           [](const char *v) {
               if (n(v) >= 0 && n(v) <= MAXESCTIME)
                   esctime = n(v);
               return TRUE;
           }},
    EnvVar{"exbhook", []() -> const char * { return hookname(exbhook); }, [](const char *v) { return sethook(exbhook, v); }},
    EnvVar{"exithook", []() -> const char * { return hookname(exithook); }, [](const char *v) { return sethook(exithook, v); }},
    EnvVar{"fcol", []() -> const char * { return int_asc(curwp->firstcol); },
           [](const char *v) {
               // A negative column becomes 0. The window is then redrawn in full, because every
               // row in it may start at a different column.
               curwp->firstcol = std::max(0, n(v));
               curwp->flags |= WIN_HARD | WIN_MODE;
               return TRUE;
           }},
    EnvVar{"fillcol", []() -> const char * { return int_asc(fillcol); }, [](const char *v) { fillcol = n(v); return TRUE; }},
    EnvVar{"flicker", []() -> const char * { return ltos(flickcode); }, [](const char *v) { return truthset(flickcode, v); }},
    EnvVar{"fmtlead", []() -> const char * { return fmtlead.data(); }, [](const char *v) { return copyto(fmtlead, v, 127); }},
    EnvVar{"gflags", []() -> const char * { return int_asc(gflags); }, [](const char *v) { gflags = n(v); return TRUE; }},
    EnvVar{"gmode", []() -> const char * { return int_asc(static_cast<int>(gmode)); },
           [](const char *v) { gmode = static_cast<uint32_t>(n(v)); return TRUE; }},
    EnvVar{"hardtab", []() -> const char * { return int_asc(tabsize); },
           [](const char *v) {
               // Every tab is drawn column by column: a width beyond any
               // real use is ignored like a negative one.
               if (n(v) >= 0 && n(v) <= MAXTABSIZE) {
                   tabsize = n(v);
                   // Every window may show tabs, so all of them have to be redrawn with the new
                   // width.
                   upwind();
               }
               return TRUE;
           }},
    EnvVar{"hilight", []() -> const char * { return int_asc(hilite); },
           [](const char *v) { hilite = n(v) > 16 ? 255 : n(v); return TRUE; }},
    EnvVar{"hjump", []() -> const char * { return int_asc(hjump); },
           [](const char *v) { hjump = std::max(1, std::min(n(v), term.cols - 1)); return TRUE; }},
    EnvVar{"hscrlbar", []() -> const char * { return ltos(hscrollbar); }, [](const char *v) { return truthset(hscrollbar, v); }},
    EnvVar{"hscroll", []() -> const char * { return ltos(hscroll); },
           [](const char *v) { hscroll = t(v); lbound = 0; return TRUE; }},
    EnvVar{"isterm", []() -> const char * { return keytext(isterm); }, [](const char *v) { isterm = stock(v); return TRUE; }},
    EnvVar{"kill", []() -> const char * { return getkill(); }, nullptr},
    EnvVar{"language", []() -> const char * { return "english"; }, nullptr},
    EnvVar{"lastkey", []() -> const char * { return int_asc(lastkey); }, [](const char *v) { lastkey = n(v); return TRUE; }},
    EnvVar{"lastmesg", []() -> const char * { return putenvbuf(lastmesg.data()); },
           [](const char *v) { return copyto(lastmesg, v, 127); }},
    EnvVar{"line", []() -> const char * { return getctext(); }, [](const char *v) { return putctext(v); }},
    EnvVar{"lterm", []() -> const char * { return lterm.data(); }, [](const char *v) { return copyto(lterm, v, 127); }},
    EnvVar{"lwidth", []() -> const char * { return int_asc(curwp->dotline->length); }, nullptr},
    EnvVar{"match", []() -> const char * { return patmatch != nullptr ? patmatch : ""; }, nullptr},
    EnvVar{"mmove", []() -> const char * { return int_asc(mouse_move); },
           [](const char *v) { mouse_move = std::max(0, std::min(n(v), 2)); return TRUE; }},
    EnvVar{"modeflag", []() -> const char * { return ltos(modeflag); },
           [](const char *v) { modeflag = t(v); upwind(); return TRUE; }},
    EnvVar{"msflag", []() -> const char * { return ltos(mouseflag); }, [](const char *v) { return truthset(mouseflag, v); }},
    EnvVar{"newscreen", []() -> const char * { return ltos(newscreenflag); },
           [](const char *v) { return truthset(newscreenflag, v); }},
    EnvVar{"numwind", []() -> const char * { return int_asc(gettwnum()); }, nullptr},
    EnvVar{"orgcol", []() -> const char * { return int_asc(term.colorg); }, [](const char *v) { return new_col_org(TRUE, n(v)); }},
    EnvVar{"orgrow", []() -> const char * { return int_asc(term.roworg); }, [](const char *v) { return new_row_org(TRUE, n(v)); }},
    EnvVar{"os", []() -> const char * { return fixnull(os); }, nullptr},
    EnvVar{"overlap", []() -> const char * { return int_asc(overlap); }, [](const char *v) { overlap = n(v); return TRUE; }},
    EnvVar{"pagelen", []() -> const char * { return int_asc(term.rows + 1); }, [](const char *v) { return newsize(TRUE, n(v)); }},
    EnvVar{"palette", []() -> const char * { return palstr.data(); }, setpalette},
    EnvVar{"paralead", []() -> const char * { return paralead.data(); }, [](const char *v) { return copyto(paralead, v, 127); }},
    EnvVar{"pending", []() -> const char * { return ltos(typahead()); }, nullptr},
    EnvVar{"popflag", []() -> const char * { return ltos(popflag); }, [](const char *v) { return truthset(popflag, v); }},
    EnvVar{"posflag", []() -> const char * { return ltos(posflag); }, [](const char *v) { posflag = t(v); upmode(); return TRUE; }},
    EnvVar{"progname", []() -> const char * { return PROGNAME; }, nullptr},
    EnvVar{"ram", []() -> const char * { return "0"; }, nullptr},
    EnvVar{"readhook", []() -> const char * { return hookname(readhook); }, [](const char *v) { return sethook(readhook, v); }},
    EnvVar{"region",
           []() -> const char * {
               // Static, because the getter returns a pointer to it; the next reading of "$region"
               // overwrites the text.
               static std::array<char, NSTRING> buf{};
               return getreg(buf);
           },
           nullptr},
    EnvVar{"replace", []() -> const char * { return rpat.data(); },
           [](const char *v) { copyto(rpat, v, 127); rmcclear(); return TRUE; }},
    EnvVar{"rval", []() -> const char * { return "0"; }, nullptr},
    EnvVar{"scrname", []() -> const char * { return first_screen != nullptr ? fixnull(first_screen->name) : ""; },
           [](const char *v) { return select_screen_named(v); }},
    EnvVar{"search", []() -> const char * { return pat.data(); },
           [](const char *v) {
               // The new pattern must be in place before setjtable runs, since that takes no
               // argument and has only the stored pattern to go by.
               copyto(pat, v, 127);
               setjtable();
               mcclear();
               return TRUE;
           }},
    EnvVar{"searchpnt", []() -> const char * { return int_asc(searchtype); },
           [](const char *v) { searchtype = n(v) >= 0 && n(v) <= 2 ? n(v) : 0; return TRUE; }},
    EnvVar{"seed", []() -> const char * { return int_asc(seed); }, [](const char *v) { seed = absv(n(v)); return TRUE; }},
    EnvVar{"softtab", []() -> const char * { return int_asc(stabsize); },
           [](const char *v) { stabsize = n(v); upwind(); return TRUE; }},
    EnvVar{"sres", []() -> const char * { return sres.data(); },
           [](const char *v) {
               term.resolution(n(v));
               return TRUE;
           }},
    EnvVar{"ssave", []() -> const char * { return ltos(ssave); }, [](const char *v) { return truthset(ssave, v); }},
    EnvVar{"sscroll", []() -> const char * { return ltos(sscroll); }, [](const char *v) { return truthset(sscroll, v); }},
    EnvVar{"status", []() -> const char * { return ltos(cmdstatus); }, [](const char *v) { return truthset(cmdstatus, v); }},
    EnvVar{"sterm", []() -> const char * { return keytext(sterm); }, [](const char *v) { sterm = stock(v); return TRUE; }},
    // Highlighting: on or off everywhere, the class colours, the current
    // buffer's language.
    EnvVar{"syncolors", []() -> const char * { return putenvbuf(syncolornames()); }, setsyncolors},
    EnvVar{"synflag", []() -> const char * { return ltos(synflag); },
           [](const char *v) { return setsynflag(t(v)); }},
    EnvVar{"synlang", []() -> const char * { return putenvbuf(synlangname()); }, setsynlang},
    EnvVar{"target",
           []() -> const char * {
               // Reading "$target" also remembers the flags of the command before the one now
               // running, and setting it hands them on. rundocmd moves thisflag to lastflag at the
               // start of the next command, so a macro that saves the goal column, moves about and
               // restores it lets a following line move carry on as if nothing had come between.
               saveflag = lastflag;
               return int_asc(curgoal);
           },
           [](const char *v) {
               curgoal = n(v);
               thisflag = saveflag;
               return TRUE;
           }},
    EnvVar{"time", timetext, nullptr},
    EnvVar{"timeflag", []() -> const char * { return ltos(timeflag); },
           [](const char *v) { timeflag = t(v); upmode(); return TRUE; }},
    EnvVar{"tpause", []() -> const char * { return int_asc(term.pause); }, [](const char *v) { term.pause = n(v); return TRUE; }},
    EnvVar{"undoflag", []() -> const char * { return ltos(undoflag); }, setundoflag},
    // Beyond the designed 91: UTF-8 mode, on at start-up in a UTF-8 locale.
    EnvVar{"utf8", []() -> const char * { return ltos(getutf8()); },
           [](const char *v) { return setutf8(stol(v)); }},
    EnvVar{"version", []() -> const char * { return VERSION; }, nullptr},
    EnvVar{"vscrlbar", []() -> const char * { return ltos(vscrollbar); }, [](const char *v) { return truthset(vscrollbar, v); }},
    EnvVar{"wchars", []() -> const char * { return getwlist(); }, [](const char *v) { setwlist(v); return TRUE; }},
    EnvVar{"wline", []() -> const char * { return int_asc(curwp->rows); }, [](const char *v) { return resize(TRUE, n(v)); }},
    EnvVar{"wraphook", []() -> const char * { return hookname(wraphook); }, [](const char *v) { return sethook(wraphook, v); }},
    EnvVar{"writehook", []() -> const char * { return hookname(writehook); }, [](const char *v) { return sethook(writehook, v); }},
    EnvVar{"xpos", []() -> const char * { return int_asc(xpos); }, [](const char *v) { xpos = n(v); return TRUE; }},
    EnvVar{"yankflag", []() -> const char * { return ltos(yankflag); }, [](const char *v) { return truthset(yankflag, v); }},
    EnvVar{"ypos", []() -> const char * { return int_asc(ypos); }, [](const char *v) { ypos = n(v); return TRUE; }},
};
// 91 + 1 + 1 + 3 = 96. An entry added or removed stops the build until this count is brought into
// line.
static_assert(envars.size() == 96);   // the designed 91, "$esctime", "$utf8" and the three "$syn" ones
// gtenv and findvar look names up with a binary search, which could miss an entry that is out of
// order. This catches a misplaced name at build time.
static_assert(std::ranges::is_sorted(envars, {}, &EnvVar::name));

}  // namespace

int envcount() { return static_cast<int>(envars.size()); }
// The index is not checked, so it must lie between 0 and envcount() - 1. The signature is the one
// that the binary lookup takes.
const char *envname(int i) { return envars[static_cast<std::size_t>(i)].name.data(); }

const char *getkill() {
    // One static buffer for all calls: the text lasts until the next call and holds at most the
    // first NSTRING - 1 characters of the kill text.
    static std::array<char, NSTRING> buf{};
    kcopy(buf.data(), NSTRING - 1);
    return buf.data();
}

// An unknown name gives errorm instead of a null pointer, so the caller always has a text to work
// with.
const char *gtenv(const char *name) {
    const int i = binary(name, envname, envcount());
    if (i < 0)
        return errorm;
    return envars[static_cast<std::size_t>(i)].get();
}

// ---- User variable blocks ----

VarBlock *uv_new(int count, Buffer *owner) {
    if (count < 0)
        count = 0;
    // The header and its slots are one piece of memory, so a single std::free releases both. The
    // block cannot grow later: count is its final capacity.
    auto *vb = static_cast<VarBlock *>(room(sizeof(VarBlock) + sizeof(VarSlot) * static_cast<std::size_t>(count)));
    if (vb == nullptr)
        return nullptr;
    // The block is not linked in here. execute_program and varinit do that, and a null owner marks
    // the global block for listblock.
    vb->next = nullptr;
    vb->count = count;
    vb->owner = owner;
    uv_init(vb);
    return vb;
}

// Marks every slot as unused. An empty name ends the used part of a block: slots are filled from
// the front and are not given back one by one, so lookups, cleaning and listing all stop at the
// first empty name. The null values matter as well, since svar frees the old value before storing
// a new one.
void uv_init(VarBlock *vb) {
    for (int i = 0; i < vb->count; ++i) {
        vb->slots()[i].name[0] = '\0';
        vb->slots()[i].value = nullptr;
    }
}

// Frees the values only. The names stay, and the block itself is freed by the caller afterwards.
// Each pointer is cleared, so cleaning a block twice does no harm, and a lookup in a cleaned block
// finds a variable with no value.
void uv_clean(VarBlock *vb) {
    for (int i = 0; i < vb->count && vb->slots()[i].name[0] != '\0'; ++i) {
        std::free(vb->slots()[i].value);
        vb->slots()[i].value = nullptr;
    }
}

// Brings the language to its start-up state: the whole chain is released, the old global block
// included, and a new global block becomes both ends of the chain.
void varinit() {
    // Blocks left over from an execution that never ended (tests) go too.
    while (uv_head != nullptr) {
        VarBlock *vb = uv_head;
        // The head moves on before the block is freed, because the link to the next block lies
        // inside it.
        uv_head = vb->next;
        uv_clean(vb);
        std::free(vb);
    }
    // If memory runs out, both pointers are null. findvar and gtusr allow for that: no user
    // variable is found or created then, while the environment variables still work.
    uv_global = uv_new(NUVARS, nullptr);
    uv_head = uv_global;
    seed = 1;
    wlflag = 0;
    macbug = FALSE;
    cmdstatus = TRUE;
    execlevel = 0;
    mstore = FALSE;
    bstore = nullptr;
    sres[0] = '\0';
    saveflag = 0;
    debug_reset();
}

namespace {

// The name the last lookup ended with: an "&ind" name gives way to the name
// its token led to, which is the one the variable commands show.
std::array<char, NTOKEN> foundname{};

// The used slot of vb called name (cut to 16 characters), or nullptr.
VarSlot *lookin(VarBlock *vb, const char *name) {
    for (int i = 0; i < vb->count; ++i) {
        VarSlot &s = vb->slots()[i];
        if (s.name[0] == '\0')
            break;
        // Only the first NVSIZE characters are compared, the same number that findvar stores. Two
        // longer names that differ only after that are one variable.
        if (std::strncmp(s.name.data(), name, NVSIZE) == 0)
            return &s;
    }
    return nullptr;
}

}  // namespace

// Searches from the innermost execution outwards, so a local hides a variable of the same name
// further out, and a called procedure sees the locals of its caller. If procedure A runs B, the
// order is B, A, global. A variable that was created but has no value yet reads as errorm, and the
// search does not go on past it.
const char *gtusr(const char *name) {
    for (VarBlock *vb = uv_head; vb != nullptr; vb = vb->next)
        if (const VarSlot *s = lookin(vb, name); s != nullptr)
            return s->value != nullptr ? s->value : errorm;
    return errorm;
}

// Resolves a name to a place that svar can write to. SCOPE_FIND searches the whole chain and
// creates nothing. SCOPE_GLOBAL searches the whole chain too and creates a missing user variable
// in the global block. SCOPE_LOCAL looks at the innermost block only and creates the variable
// there, even when an outer block has the same name. On failure the kind is VAR_NONE, which
// callers have to test.
void findvar(const char *name, VarRef *ref, int size, int scope) {
    std::array<char, NTOKEN> buf{};
    bytecopy(buf.data(), name, NTOKEN - 1);
    // "&ind" names the variable whose name is the value of the next token;
    // each round consumes a token, so the loop ends with the line.
    for (int round = 0; round < NTOKEN; ++round) {
        // Reset in every round, so that each early return below leaves a clear "not found".
        ref->kind = VAR_NONE;
        const char *var = buf.data();
        foundname = buf;
        if (var[0] == '$') {
            const int i = binary(var + 1, envname, envcount());
            if (i >= 0) {
                ref->kind = VAR_ENV;
                ref->index = i;
            }
            return;
        }
        if (var[0] == '%') {
            if (var[1] == '\0')
                return;   // an empty name would read as an unused slot
            for (VarBlock *vb = uv_head; vb != nullptr; vb = scope == SCOPE_LOCAL ? nullptr : vb->next) {
                if (VarSlot *s = lookin(vb, var + 1); s != nullptr) {
                    ref->kind = VAR_USER;
                    ref->block = vb;
                    // The distance from the first slot is the index, which together with the block
                    // is all that svar needs.
                    ref->index = static_cast<int>(s - vb->slots());
                    return;
                }
            }
            if (scope == SCOPE_FIND)
                return;
            VarBlock *target = scope == SCOPE_LOCAL ? uv_head : uv_global;
            if (target == nullptr)
                return;
            // Takes the first unused slot. A local block has one slot for each "local" line that
            // scan counted and one for each parameter, so a "local" in a loop that names a
            // different variable each time through "&ind" can fill it. The reference then stays
            // VAR_NONE and the command reports that there is no such variable.
            for (int i = 0; i < target->count; ++i) {
                VarSlot &s = target->slots()[i];
                if (s.name[0] != '\0')
                    continue;
                bytecopy(s.name.data(), var + 1, NVSIZE);
                // Until svar is called the variable exists without a value and reads as errorm.
                s.value = nullptr;
                ref->kind = VAR_USER;
                ref->block = target;
                ref->index = i;
                return;
            }
            return;   // the block is full
        }
        // Whatever is neither "$", "%" nor "&ind" is no variable. Only the first four characters
        // are compared.
        if (var[0] != '&' || std::strncmp(var, "&ind", 4) != 0)
            return;
        std::array<char, NTOKEN> tok{};
        // The token comes off the running command line, so whatever is read next starts after it.
        // In "set &ind %p 5", with %p holding "%count", this round takes "%p", its value "%count"
        // is looked up in the next round, and the 5 is left for the value.
        execstr = token(execstr, tok.data(), NTOKEN);
        const char *v = fixnull(getval(tok.data()));
        // The name found this way is cut to the size the caller allows, so the variable commands
        // can rely on foundname being no longer than their own name buffers.
        bytecopy(buf.data(), v, std::min(size, NTOKEN) - 1);
    }
}

// Writes through a reference filled by findvar. A VAR_NONE reference changes nothing and still
// gives TRUE, so the callers that must report an unknown name test the kind beforehand.
int svar(VarRef *ref, const char *value) {
    if (ref->kind == VAR_USER) {
        VarSlot &s = ref->block->slots()[ref->index];
        // The old value goes first, so value must not point into this slot. The variable commands
        // pass arrays of their own or a constant.
        std::free(s.value);
        s.value = copystr(value);
        // When memory runs out the variable is left without a value; the old one is already gone.
        if (s.value == nullptr)
            return FALSE;
        // The error text is stored like any other value, but the result is FALSE, so a macro line
        // that assigns a failed evaluation fails itself.
        return std::strcmp(value, errorm) == 0 ? FALSE : TRUE;
    }
    if (ref->kind == VAR_ENV) {
        const EnvVar &ev = envars[static_cast<std::size_t>(ref->index)];
        // Assigning to a read-only variable such as "$version" is ignored and counts as success.
        return ev.set != nullptr ? ev.set(value) : TRUE;
    }
    return TRUE;
}

// Sets a variable from the program's command line. consumed becomes 1 only when the name was found
// and a value was there, and it stays 1 even if the assignment then fails, so the caller knows
// whether the value argument was used up.
int cmdline_setvar(const char *name, const char *value, int *consumed) {
    *consumed = 0;
    VarRef ref{};
    // Without a value nothing is created: "-i" was the last argument.
    findvar(name, &ref, NVSIZE + 2, value != nullptr ? SCOPE_GLOBAL : SCOPE_FIND);
    // A new user variable would have been fine had a value followed, so this case fails without
    // the "No such variable" message.
    if (value == nullptr && name[0] == '%' && ref.kind == VAR_NONE)
        return FALSE;
    if (ref.kind == VAR_NONE) {
        mlwrite("%%No such variable as '%s'", name);
        return FALSE;
    }
    if (value == nullptr)
        return FALSE;
    *consumed = 1;
    return svar(&ref, value);
}

// ---- The variable commands ----

namespace {

// The variable name of a variable command: the next token taken literally
// on a command line, else the reply to prompt.
int varname(const char *prompt, std::array<char, NVSIZE + 2> &name) {
    // The token is not evaluated, unlike the answers that macarg gives: "set %x 5" needs the name
    // "%x" here, not what %x holds. The array has room for the sigil, NVSIZE characters and the
    // terminator.
    if (clexec) {
        execstr = token(execstr, name.data(), static_cast<int>(name.size()));
        return TRUE;
    }
    return mlreply(prompt, name.data(), static_cast<int>(name.size()));
}

// The debugger's view of a variable command: text shown, a key awaited.
int showdebug(const char *name, const char *a, const char *b, const char *c) {
    // With the debugger off this costs nothing and lets the command go on. Assignments to "%track"
    // are passed without a stop.
    if (!macbug || std::strcmp(name, "%track") == 0)
        return TRUE;
    std::array<char, NSTRING> text{};
    std::size_t len = 0;
    // For "set %x 5" the text is "(((%x <- 5)))".
    for (const char *part : {"(((", a, b, c, ")))"}) {
        const std::size_t pl = std::strlen(part);
        // len stays at or below the size less one, so the subtraction cannot wrap. Once the text
        // is full the remaining parts add nothing, and the place for the terminator is kept.
        const std::size_t take = std::min(pl, text.size() - 1 - len);
        std::memcpy(text.data() + len, part, take);
        len += take;
    }
    text[len] = '\0';
    return debug_show(text.data());
}

// The shared body of "global" and "local"; they differ in the scope given to findvar and in the
// debugger's text.
int declare(const char *prompt, int scope, const char *what) {
    std::array<char, NVSIZE + 2> name{};
    const int s = varname(prompt, name);
    if (s != TRUE)
        return s;
    VarRef ref{};
    findvar(name.data(), &ref, NVSIZE + 2, scope);
    if (ref.kind == VAR_NONE) {
        mlwrite("%%No such variable as '%s'", name.data());
        return FALSE;
    }
    // A declared variable starts out as empty text. Declaring one that already exists in the scope
    // empties it again, for example when a "local" line is repeated in a loop.
    const int status = svar(&ref, "");
    // The value has been stored by now. Aborting at the debugger's stop makes the command fail but
    // does not take the assignment back.
    if (showdebug(foundname.data(), what, foundname.data(), "") != TRUE)
        return FALSE;
    return status;
}

}  // namespace

int setvar(int f, int n) {
    std::array<char, NVSIZE + 2> name{};
    int s = varname("Variable to set: ", name);
    if (s != TRUE)
        return s;
    VarRef ref{};
    // The name is resolved before the value is read, in the order in which they stand on the line.
    // A new variable is thus created without a value first, and it remains so if reading the value
    // fails.
    findvar(name.data(), &ref, NVSIZE + 2, SCOPE_GLOBAL);
    if (ref.kind == VAR_NONE) {
        mlwrite("%%No such variable as '%s'", name.data());
        return FALSE;
    }
    const std::array<char, NTOKEN> target = foundname;   // the value may look up others
    std::array<char, NTOKEN> value{};
    // A numeric argument is the value itself and nothing more is read: "5 set %x" stores "5".
    if (f) {
        bytecopy(value.data(), int_asc(n), NTOKEN - 1);
    } else {
        s = mlreply("Value: ", value.data(), NTOKEN);
        // A FALSE answer ends the command only on a command line. At the keyboard the set goes on
        // with the value as it stands; ABORT ends it in both cases.
        if (s == ABORT || (s == FALSE && clexec))
            return s;
    }
    const int status = svar(&ref, value.data());
    if (showdebug(target.data(), target.data(), " <- ", value.data()) != TRUE)
        return FALSE;
    return status;
}

int global_var(int, int) {
    // A variable that is already visible is used first, even if it belongs to a running execution;
    // the global block gets a new slot only when the whole chain lacks the name.
    return declare("Global variable to declare: ", SCOPE_GLOBAL, "Globally declare ");
}

int local_var(int, int) {
    // The innermost block is the global one when no buffer is executing, so a "local" typed at the
    // keyboard then makes a global variable.
    return declare("Local variable to declare: ", SCOPE_LOCAL, "Locally declare ");
}

int dispvar(int, int) {
    std::array<char, NVSIZE + 2> name{};
    const int s = varname("Variable to display: ", name);
    if (s != TRUE)
        return s;
    VarRef ref{};
    // SCOPE_FIND, because showing a variable must not create it.
    findvar(name.data(), &ref, NVSIZE + 2, SCOPE_FIND);
    if (ref.kind == VAR_NONE) {
        mlwrite("%%No such variable as '%s'", name.data());
        return FALSE;
    }
    std::array<char, NSTRING> text{};
    const std::array<char, NTOKEN> target = foundname;
    // The value is fetched by the name that was found, not by the name given, so with "&ind" both
    // parts of the message belong to the variable it led to.
    const char *value = fixnull(getval(target.data()));
    const std::size_t nl = std::strlen(target.data());
    std::memcpy(text.data(), target.data(), nl);
    bytecopy(text.data() + nl, " = ", 3);
    // The limit leaves out the name, the three characters of " = " and the terminator. For "%x"
    // the name takes 2, so the value starts at offset 5 and may run to size - 6 characters.
    bytecopy(text.data() + nl + 3, value, static_cast<int>(text.size() - nl - 4));
    mlforce(text.data());
    update(FALSE);
    return TRUE;
}

namespace {

// "%name" or "$name" padded to 14 characters, then the value.
int listvar(Buffer *bp, char sigil, const char *name, const char *value) {
    std::array<char, NRESULT + 24> line{};
    line[0] = sigil;
    bytecopy(line.data() + 1, name, NVSIZE + 4);
    pad(line.data(), static_cast<int>(line.size()), 14);
    const std::size_t n = std::strlen(line.data());
    // The value starts wherever the padded name ends, and it is cut to what is left of the line,
    // less the terminator.
    bytecopy(line.data() + n, value, static_cast<int>(line.size() - n - 1));
    return addline(bp, line.data());
}

// Adds an empty line, a heading and one line per used variable. A procedure with parameters gets a
// heading like "----- Defined in [area](%w, %h) -----"; the brackets are part of the buffer name
// and the arguments appear as they were stored.
int listblock(Buffer *bp, VarBlock *vb) {
    std::array<char, NSTRING * 3> head{};
    // Appends to the heading. What does not fit is cut off, so long argument lists shorten the
    // heading instead of overrunning it.
    auto add = [&head](const char *s) {
        const std::size_t n = std::strlen(head.data());
        bytecopy(head.data() + n, s, static_cast<int>(head.size() - n - 1));
    };
    add("----- ");
    if (vb->owner == nullptr) {
        add("Global User Variables");
    } else {
        add("Defined in ");
        add(vb->owner->name.data());
        if (vb->owner->arglist != nullptr) {
            add("(");
            for (const ArgName *an = vb->owner->arglist; an != nullptr; an = an->next) {
                add(an->name);
                if (an->next != nullptr)
                    add(", ");
            }
            add(")");
        }
    }
    add(" -----");
    if (addline(bp, "") != TRUE || addline(bp, head.data()) != TRUE)
        return FALSE;
    for (int i = 0; i < vb->count && vb->slots()[i].name[0] != '\0'; ++i) {
        const VarSlot &s = vb->slots()[i];
        // A variable without a value is listed with the text that reading it would give.
        if (listvar(bp, '%', s.name.data(), s.value != nullptr ? s.value : errorm) != TRUE)
            return FALSE;
    }
    return TRUE;
}

}  // namespace

// The list is built in a buffer that is used again each time, so it is emptied before anything is
// added.
int desvars(int, int) {
    Buffer *bp = bfind("Variable list", TRUE, BUF_INVISIBLE);
    if (bp == nullptr || bclear(bp) != TRUE) {
        mlwrite("Can not display variable list");
        return FALSE;
    }
    mlwrite("[Building variable list]");
    for (const EnvVar &ev : envars) {
        std::array<char, NRESULT> value{};
        // The copy frees the value from the buffers that getters share and limits its length.
        // Every getter runs here, so whatever a getter does besides returning text happens too:
        // "$target" remembers the last flags, for instance.
        bytecopy(value.data(), ev.get(), NRESULT - 1);
        if (listvar(bp, '$', ev.name.data(), value.data()) != TRUE)
            return FALSE;
    }
    // Goes from the innermost execution to the global block. Run from a macro, the list therefore
    // includes the locals of every execution in progress.
    for (VarBlock *vb = uv_head; vb != nullptr; vb = vb->next)
        if (listblock(bp, vb) != TRUE)
            return FALSE;
    if (wpopup(bp) != TRUE)
        return FALSE;
    // Takes away the "building" message, and only once the list is on the screen.
    mlerase();
    return TRUE;
}
