#pragma once
// Where each key of a family's parameter set sits on the family's pages and what it is called
// there, in both languages, with the unit of its value. The service report and the compare
// table name the keys with it; no widget is asked.

struct TKeyCaption {
    const char* key;      // file key
    int page;             // message-catalogue text of the page's caption (Panel4 .. Panel7)
    const char* german;
    const char* english;
    const char* unit;     // unit of the value, "" for a choice
};
