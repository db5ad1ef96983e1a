#pragma once

// Where libraries loaded by plain file name (sqlite3.dll, scanwick.dll and what they link) may come
// from.
namespace LibrarySearch {
// On Windows: from the program's folder and the system folder only, never from the working folder
// or the folders on PATH, which other programs or a download may have written to. Called first
// thing in main, before any library is loaded at run time. Does nothing on other systems.
void restrictToProgramAndSystem();
} // namespace LibrarySearch
