// Every command the editor runs: f is TRUE when a numeric argument was given,
// n is the argument (1 when none). Each returns TRUE, FALSE or ABORT.
// The comment before each group names the file that defines it.
#pragma once

// text/line.cpp: line primitives
int insspace(int f, int n);

// text/kill.cpp: kill ring
int cycle_ring(int f, int n);
int clear_ring(int f, int n);
int yank(int f, int n);
int yank_pop(int f, int n);

// text/buffer.cpp: buffers
int killbuffer(int f, int n);
int listbuffers(int f, int n);
int namebuffer(int f, int n);
int nextbuffer(int f, int n);
int popbuffer(int f, int n);
int usebuffer(int f, int n);
int unmark(int f, int n);

// display/window.cpp: windows
int new_col_org(int f, int n);
int new_row_org(int f, int n);
int newsize(int f, int n);
int newwidth(int f, int n);
int refresh(int f, int n);
int onlywind(int f, int n);
int delwind(int f, int n);
int enlargewind(int f, int n);
int mvdnwind(int f, int n);
int mvupwind(int f, int n);
int nextwind(int f, int n);
int prevwind(int f, int n);
int reposition(int f, int n);
int resize(int f, int n);
int restwnd(int f, int n);
int savewnd(int f, int n);
int nextdown(int f, int n);
int nextup(int f, int n);
int shrinkwind(int f, int n);
int splitwind(int f, int n);

// display/screen.cpp: screens
int cycle_screens(int f, int n);
int delete_screen(int f, int n);
int find_screen(int f, int n);
int list_screens(int f, int n);
int rename_screen(int f, int n);

// display/display.cpp: display update
int upscreen(int f, int n);

// display/mouse.cpp: mouse
int mmove(int f, int n);
int movemd(int f, int n);
int movemu(int f, int n);
int mregdown(int f, int n);
int mregup(int f, int n);
int resizm(int f, int n);

// terminal/shell.cpp: shell commands and filters
int execprg(int f, int n);
int filter(int f, int n);
int spawncli(int f, int n);
int pipecmd(int f, int n);
int spawn(int f, int n);

// command/main.cpp: command loop
int ctrlg(int f, int n);
int cex(int f, int n);
int quit(int f, int n);
int meta(int f, int n);
int nullproc(int f, int n);
int quickexit(int f, int n);
int unarg(int f, int n);

// command/bind.cpp: bindings and help
int apro(int f, int n);
int bindtokey(int f, int n);
int desbind(int f, int n);
int deskey(int f, int n);
int help(int f, int n);
int macrotokey(int f, int n);
int unbindkey(int f, int n);

// command/input.cpp: keyboard macros
int ctlxlp(int f, int n);
int ctlxrp(int f, int n);
int ctlxe(int f, int n);

// edit/basic.cpp: cursor motion and marks
int backchar(int f, int n);
int gotobob(int f, int n);
int gotobol(int f, int n);
int gotoeob(int f, int n);
int gotoeol(int f, int n);
int swapmark(int f, int n);
int forwchar(int f, int n);
int gotoline(int f, int n);
int gotomark(int f, int n);
int forwline(int f, int n);
int forwpage(int f, int n);
int gotoeop(int f, int n);
int backline(int f, int n);
int backpage(int f, int n);
int gotobop(int f, int n);
int remmark(int f, int n);
int setmark(int f, int n);

// edit/random.cpp: insertion, deletion, modes and fences
int deblank(int f, int n);
int forwdel(int f, int n);
int backdel(int f, int n);
int detab(int f, int n);
int entab(int f, int n);
int tab(int f, int n);
int killtext(int f, int n);
int newline(int f, int n);
int indent(int f, int n);
int openline(int f, int n);
int quote(int f, int n);
int twiddle(int f, int n);
int trim(int f, int n);
int setgmode(int f, int n);
int setmod(int f, int n);
int showcpos(int f, int n);
int clrmes(int f, int n);
int delgmode(int f, int n);
int delmode(int f, int n);
int getfence(int f, int n);
int istring(int f, int n);
int ovstring(int f, int n);
int writemsg(int f, int n);

// edit/region.cpp: regions and narrowing
int lowerregion(int f, int n);
int upperregion(int f, int n);
int copyregion(int f, int n);
int indent_region(int f, int n);
int killregion(int f, int n);
int narrow(int f, int n);
int undent_region(int f, int n);
int widen(int f, int n);

// edit/word.cpp: words, paragraphs and fill
int capword(int f, int n);
int lowerword(int f, int n);
int upperword(int f, int n);
int wordcount(int f, int n);
int delfword(int f, int n);
int delbword(int f, int n);
int endword(int f, int n);
int fillpara(int f, int n);
int killpara(int f, int n);
int forwword(int f, int n);
int backword(int f, int n);
int wrapword(int f, int n);

// search/search.cpp: search
int backhunt(int f, int n);
int forwhunt(int f, int n);
int forwsearch(int f, int n);
int backsearch(int f, int n);

// search/replace.cpp: replace
int qreplace(int f, int n);
int sreplace(int f, int n);

// search/isearch.cpp: incremental search
int fisearch(int f, int n);
int risearch(int f, int n);

// macro/eval.cpp: variables and functions
int desfunc(int f, int n);
int desvars(int f, int n);
int dispvar(int f, int n);
int global_var(int f, int n);
int local_var(int f, int n);
int setvar(int f, int n);

// macro/exec.cpp: macro execution
int execbuf(int f, int n);
int execcmd(int f, int n);
int execfile(int f, int n);
int namedcmd(int f, int n);
int execproc(int f, int n);
int storeproc(int f, int n);

// files/file.cpp: file commands
int fileapp(int f, int n);
int filename(int f, int n);
int filefind(int f, int n);
int insfile(int f, int n);
int fileread(int f, int n);
int filesave(int f, int n);
int showfiles(int f, int n);
int viewfile(int f, int n);
int filewrite(int f, int n);

// files/crypt.cpp: encryption
int setekey(int f, int n);

// text/undo.cpp: undo
int undo_delete(int f, int n);
int undo_list(int f, int n);
int undo(int f, int n);

// edit/abbrev.cpp: abbreviations
int add_abbrev(int f, int n);
int def_abbrevs(int f, int n);
int del_abbrev(int f, int n);
int desc_abbrevs(int f, int n);
int ins_abbrevs(int f, int n);
int kill_abbrevs(int f, int n);

// search/tags.cpp: tags
int backtagword(int f, int n);
int retagword(int f, int n);
int tagword(int f, int n);
