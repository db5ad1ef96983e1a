#include "desktop/library_search.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

void LibrarySearch::restrictToProgramAndSystem() {
#ifdef Q_OS_WIN
    // Applies to every later load without a full path, and to the libraries a library loaded by
    // full path links (scanwick.dll's ZXing.dll, found beside the program).
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    // Takes the working folder out of the older search order too.
    SetDllDirectoryW(L"");
#endif
}
