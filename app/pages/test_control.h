#pragma once

class HomePage;

// A control channel for automated runs (the tray tests and the screenshot script), off in normal
// use. When LOCKWREN_TEST_CONTROL names a socket path, the program listens there (owner only)
// for one-line commands and answers each with one line:
//   state                 visible=0|1 firstframe=0|1 tray=0|1 locked=0|1 page=N skin=N dialogs=N
//   close                 the close request of the window's close button
//   tray <key>            chooses the tray menu entry with that key (show, exit)
//   skin <n> | page <n>   changeSkin(n) | setTabIndex(n)
//   lockbutton            presses the top bar's lock button
//   click <text>          clicks the visible button with that text, topmost dialog first
//   type <text>           types text into the focused text field of the topmost layer
//   wait <text> [ms]      waits until a visible label or button shows text (default 10 s)
//   shot <file.png>       saves a picture of the window
// It can do only what a user at the window can do.
namespace TestControl {
void startIfRequested(HomePage* home);
}
