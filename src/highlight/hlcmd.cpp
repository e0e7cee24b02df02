// The macro language's hold on the highlighter: the command
// "define-language", which makes a language or changes one field of it, and
// the values behind "$synflag", "$synlang" and "$syncolors".
#include "highlight/highlight.h"

#include <algorithm>
#include <cstring>

#include "command/input.h"
#include "display/display.h"
#include "edit/random.h"

namespace {

// Turns text from the macro language into changes of the shared language table and highlighter
// settings, and gives those settings back as text. The command path runs from deflang, which
// prompts, to hlsetfield, which looks the field up in a sorted table, finds or makes the language
// and runs that field's setter on its record. A refused value is undone from a copy of the record;
// an accepted one is indexed and then makes the buffers choose their language again. The functions
// for the "$syn" variables work directly on curbp, synflag and hlcolors, and the ones that set ask
// for a redraw through upwind.
bool truth(std::string_view v) { return v == "TRUE" || v == "1" || v == "YES"; }

// "/* */": the opener and the closer, split at the first space.
bool setpair(std::array<char, NLANGDELIM> &open, std::array<char, NLANGDELIM> &close,
             std::string_view v) {
    const std::size_t sp = v.find(' ');
    const std::string_view o = v.substr(0, sp);
    const std::string_view c = sp == std::string_view::npos ? std::string_view("") : v.substr(sp + 1);
    if (o.size() >= NLANGDELIM || c.size() >= NLANGDELIM || (o.empty() != c.empty()))
        return false;
    setfield(open, o);
    setfield(close, c);
    return true;
}

template <std::size_t N>
bool setlist(std::array<char, N> &dst, std::string_view v) {
    if (v.size() >= N)
        return false;
    setfield(dst, v);
    return true;
}

template <std::size_t N>
bool addlist(std::array<char, N> &dst, std::string_view v) {
    const std::size_t have = std::strlen(dst.data());
    // The sum is the index of the final NUL once a separating space is counted. Adding "for" to
    // "if" gives 2 + 1 + 3 = 6: the space goes to index 2, the word to 3 through 5, the NUL to 6.
    if (have + 1 + v.size() >= N)
        return false;
    if (have > 0)
        dst[have] = ' ';
    std::memcpy(dst.data() + have + (have > 0 ? 1 : 0), v.data(), v.size());
    dst[have + (have > 0 ? 1 : 0) + v.size()] = '\0';
    return true;
}

// "none", "diff", "target", or "directive" / "heading" and the character.
bool setrule(Language &lg, std::string_view v) {
    const std::size_t sp = v.find(' ');
    const std::string_view name = v.substr(0, sp);
    const auto it = std::find(rulename.begin(), rulename.end(), name);
    if (it == rulename.end())
        return false;
    // The position in rulename is used as the RULE_ value itself, so the names there must stand in
    // the order of those constants.
    const int rule = static_cast<int>(it - rulename.begin());
    const std::string_view arg = sp == std::string_view::npos ? std::string_view("") : v.substr(sp + 1);
    const bool needschar = rule == RULE_DIRECTIVE || rule == RULE_HEADING;
    // "directive #" passes with the argument "#", and "none" passes without one; "directive" alone
    // or "heading ##" is refused.
    if (needschar != (arg.size() == 1))
        return false;
    lg.rule = static_cast<uint8_t>(rule);
    lg.rulechar = needschar ? arg[0] : '\0';
    return true;
}

struct Field {
    std::string_view name;
    bool (*set)(Language &lg, std::string_view v);   // false: a value it cannot take
};

// A setter may write to the record before it finds the value bad, as the block fields do with
// blockclass, because hlsetfield restores the whole record on false. The fields read through truth
// accept whatever is typed: "true" in lower case simply counts as off.
constexpr std::array fields = {   // byte order of name
    Field{"block-comment", [](Language &lg, std::string_view v) {
              lg.blockclass[0] = HL_COMMENT;
              return setpair(lg.blockopen[0], lg.blockclose[0], v);
          }},
    Field{"block-string", [](Language &lg, std::string_view v) {
              lg.blockclass[1] = HL_STRING;
              return setpair(lg.blockopen[1], lg.blockclose[1], v);
          }},
    Field{"escape", [](Language &lg, std::string_view v) {
              if (v.size() > 1)
                  return false;
              lg.escape = v.empty() ? '\0' : v[0];
              return true;
          }},
    Field{"files", [](Language &lg, std::string_view v) { return setlist(lg.files, v); }},
    Field{"first-lines", [](Language &lg, std::string_view v) { return setlist(lg.firstlines, v); }},
    Field{"keywords", [](Language &lg, std::string_view v) { return setlist(lg.keywords, v); }},
    Field{"line-comment", [](Language &lg, std::string_view v) { return setlist(lg.linecomment, v); }},
    Field{"line-comment-2", [](Language &lg, std::string_view v) { return setlist(lg.linecomment2, v); }},
    Field{"more-keywords", [](Language &lg, std::string_view v) { return addlist(lg.keywords, v); }},
    Field{"more-types", [](Language &lg, std::string_view v) { return addlist(lg.types, v); }},
    Field{"nested", [](Language &lg, std::string_view v) { lg.nested = truth(v); return true; }},
    Field{"numbers", [](Language &lg, std::string_view v) { lg.numbers = truth(v); return true; }},
    Field{"quotes", [](Language &lg, std::string_view v) { return setlist(lg.quotes, v); }},
    Field{"raw-quotes", [](Language &lg, std::string_view v) { return setlist(lg.rawquotes, v); }},
    Field{"rule", setrule},
    Field{"sigils", [](Language &lg, std::string_view v) { return setlist(lg.sigils, v); }},
    Field{"string-lines", [](Language &lg, std::string_view v) { lg.strlines = truth(v); return true; }},
    Field{"types", [](Language &lg, std::string_view v) { return setlist(lg.types, v); }},
    Field{"word-chars", [](Language &lg, std::string_view v) { return setlist(lg.wordextra, v); }},
};
// findfield searches by halves, so an entry out of order could be missed; this stops the build
// instead.
static_assert(std::ranges::is_sorted(fields, {}, &Field::name));

const Field *findfield(std::string_view name) {
    const auto it = std::ranges::lower_bound(fields, name, {}, &Field::name);
    // lower_bound gives the first name not less than the one asked for, which need not be equal:
    // "key" lands on "keywords" and must be turned down here.
    return it != fields.end() && it->name == name ? &*it : nullptr;
}

// After a language changed: every buffer decides its language again (one
// set through "$synlang" keeps it) and every window is drawn again.
void relanguage() {
    // Buffers with hlforced set keep their hlang, which is an index into langs plus 1. That stays
    // valid because languages are added at the end and existing ones are changed in place.
    hlforget(nullptr);
    for (Buffer *bp = bheadp; bp != nullptr; bp = bp->next)
        if (!bp->hlforced)
            bp->hlang = 0;
    upwind();
}

// The language named name, made (empty) when there is none yet; nullptr
// after the message when the table is full or the name too long.
Language *language(std::string_view name) {
    if (Language *lg = hlfind(name))
        return lg;
    if (name.empty() || name.size() >= NLANGNAME) {
        mlwrite("%%Bad language name");
        return nullptr;
    }
    if (nlangs == NLANGS) {
        mlwrite("%%No room for another language");
        return nullptr;
    }
    // nlangs is both the number of languages and the index of the next free slot. The slot is
    // cleared before use, since hlinit sets the count back without wiping what lies beyond it.
    Language &lg = langs[static_cast<std::size_t>(nlangs++)];
    lg = Language{};
    setfield(lg.name, name);
    (void)hlindex(lg);
    return &lg;
}

}  // namespace

int hlsetfield(std::string_view name, std::string_view field, std::string_view value) {
    const Field *fp = findfield(field);
    if (fp == nullptr) {
        mlwrite("%%No such language field");
        return FALSE;
    }
    Language *lg = language(name);
    if (lg == nullptr)
        return FALSE;
    // Taken after the language is found or made, so a refused value returns the record to its
    // state just before the setter ran.
    Language before = *lg;
    if (!fp->set(*lg, value)) {
        *lg = before;
        // A string_view need not end in a NUL, which "%s" relies on, so the field name is copied
        // first.
        std::array<char, NSTRING> shown{};
        setfield(shown, field);
        mlwrite("%%Bad value for %s", shown.data());
        return FALSE;
    }
    // The index is made from the record's word lists. When they do not fit, the old record is put
    // back and indexed again, so that index and lists agree once more.
    if (hlindex(*lg) != TRUE) {
        *lg = before;
        (void)hlindex(*lg);
        mlwrite("%%Too many words");
        return FALSE;
    }
    relanguage();
    return TRUE;
}

int deflang(int, int) {
    char name[NSTRING];
    char field[NSTRING];
    static char value[NLANGWORDS];   // long word lists; one command at a time
    int s = mlreply("Language: ", name, NSTRING);
    if (s != TRUE)
        return s;
    if ((s = mlreply("Field: ", field, NSTRING)) != TRUE)
        return s;
    // Checked before the value is asked for, so that a mistyped field name is reported before a
    // long word list has been typed. hlsetfield looks it up again for its other callers.
    if (findfield(field) == nullptr) {
        mlwrite("%%No such language field");
        return FALSE;
    }
    // An empty value is a value: it empties the field.
    if ((s = mlreply("Value: ", value, NLANGWORDS)) == ABORT)
        return s;
    // The static buffer keeps its bytes between commands; the reset makes the value empty whatever
    // is still in it.
    if (s == FALSE)
        value[0] = '\0';
    return hlsetfield(name, field, value);
}

// The pointer leads into the language table itself, not to a copy. A negative index means the
// buffer has no language and reads as the empty string.
const char *synlangname() {
    const int i = hlbuflang(curbp);
    return i < 0 ? "" : langs[static_cast<std::size_t>(i)].name.data();
}

// An empty name is a choice too: it fixes the buffer on no language, rather than returning it to
// automatic selection. An unknown name leaves the buffer as it was.
int setsynlang(const char *v) {
    const std::string_view name(v);
    const Language *lg = name.empty() ? nullptr : hlfind(name);
    if (!name.empty() && lg == nullptr) {
        mlwrite("%%No such language");
        return FALSE;
    }
    hlforget(curbp);
    // Stored as index plus 1, because 0 means not yet decided: the language in slot 2 is stored as
    // 3.
    curbp->hlang = lg == nullptr ? HLANG_NONE : static_cast<uint8_t>(lg - langs.data() + 1);
    curbp->hlforced = TRUE;
    upwind();
    return TRUE;
}

int setsynflag(int on) {
    if (on != synflag) {
        synflag = on;
        upwind();
    }
    return TRUE;
}

// Writes the format setsyncolors reads: one word for each class from 1 up, "-" for no colour. The
// result lives in a static buffer that the next call overwrites.
const char *syncolornames() {
    static char out[NHLCLASS * 10];
    out[0] = '\0';
    std::size_t at = 0;
    for (int c = 1; c < NHLCLASS; ++c) {
        const int colour = hlcolors[static_cast<std::size_t>(c)];
        const std::string_view name = colour < 0 ? std::string_view("-") : cname[static_cast<std::size_t>(colour)];
        // The 2 covers the space before the name and the NUL after it. With at = 3 and a name of 3
        // characters, 8 bytes are needed: indexes 3 through 7.
        if (at + name.size() + 2 > sizeof out)
            break;
        if (at > 0)
            out[at++] = ' ';
        std::memcpy(out + at, name.data(), name.size());
        at += name.size();
        out[at] = '\0';
    }
    return out;
}

int setsyncolors(const char *v) {
    // The changes collect in a copy, so a bad word later in the list leaves all the colours as
    // they were.
    std::array<int, NHLCLASS> want = hlcolors;
    std::string_view rest(v);
    for (int c = 1; c < NHLCLASS; ++c) {
        while (rest.starts_with(' '))
            rest.remove_prefix(1);
        // find gives npos for the last word, and min turns that into the remaining length.
        const std::size_t n = std::min(rest.find(' '), rest.size());
        const std::string_view word = rest.substr(0, n);
        rest.remove_prefix(n);
        if (word.empty())
            break;   // classes not named keep their colours
        char name[16];
        if (word.size() >= sizeof name) {
            mlwrite("%%No such color");
            return FALSE;
        }
        std::memcpy(name, word.data(), word.size());
        name[word.size()] = '\0';
        const int colour = word == "-" ? -1 : lookup_color(name);
        // A negative colour is an error only when it comes from the lookup; "-" asks for -1 on
        // purpose.
        if (colour < 0 && word != "-") {
            mlwrite("%%No such color");
            return FALSE;
        }
        want[static_cast<std::size_t>(c)] = colour;
    }
    hlcolors = want;
    upwind();
    return TRUE;
}
