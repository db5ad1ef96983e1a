#pragma once

class HomePage;

// A control channel for automated runs (the end-to-end tests and the screenshot script). Only
// lockwren_under_test, the program built with the tests, holds it; the lockwren program never does.
// It exists only when LOCKWREN_TEST_CONTROL names a socket path: the program then listens there
// (owner only) for one-line commands and answers each with one line ("ok", a value, or "error ...").
//   state                 visible=0|1 firstframe=0|1 tray=0|1 locked=0|1 page=N skin=N dialogs=N
//   close                 the close request of the window's close button
//   tray <key>            chooses the tray menu entry with that key (show, exit)
//   skin <n> | page <n>   changeSkin(n) | setTabIndex(n)
//   lockbutton            presses the top bar's lock button
//   click <text>          clicks the visible, enabled button of the topmost layer whose text, tool
//                         tip or accessible name is <text>; else the visible list row showing it
//                         (the list takes focus); else focuses the text field so named (accessible
//                         name or placeholder)
//   menu <text>           chooses the entry <text> of the open pop-up menu, else of a menu that
//                         belongs to the current page or the topmost dialog
//   type <text>           types text into the focused text field of the topmost layer
//   key <keys>            presses one key combination ("Tab", "Ctrl+Down") on the focused widget
//                         of the topmost layer
//   nextfile [path]       the next file dialog answers path (nothing = cancelled)
//   texts                 every visible text of the topmost layer, tab-separated (of a list, the
//                         rows inside its viewport)
//   wait <text> [ms]      waits until some visible text contains <text> (default 10 s)
//   shot <file.png>       saves a picture of the window
//   stretch               the longest stretch the user-interface thread did not answer and the
//                         most processor time it used in one stretch, in ms, since the last
//                         "stretch"
//   memorytrim 0|1        whether freed heap is handed back to the system (on at start)
//   settled               1 when every shown record page has its current list and no change in flight
//   timed click|menu <text>  does that and answers the ms until the shown record list changed and
//                         painted again ("error timeout" after 10 s)
//   focus                 names the widget of the topmost layer with keyboard focus (the left
//                         menu's item, an accessible name, a button's text, a field's hint), or none
//   contrast              measures every text the topmost layer (and an open pop-up menu) paints
//                         against what lies under it: "ok <count>", or "unreadable " and one
//                         tab-separated line per text that reads below 4.5:1 (3:1 large or icons)
// It can do only what a user at the window can do: while the vault is locked it sees and presses
// only the lock screen, and it changes no page or skin.
namespace TestControl {
void startIfRequested(HomePage* home);
}
