#pragma once
// Where the station finds its own files: style sheets and icons (res/), translations, fonts and
// the earth. They are installed next to the binary, so they are looked up in the binary's folder
// (QCoreApplication::applicationDirPath()) whatever the working folder the station was started
// in (a desktop launcher starts it in the operator's home folder).
//
// Forms and style sheets name their images with the search prefix "res:" (for example
// "res:icon_app.png", "url(res:qss/arrow_down.png)"), which Qt resolves through the same folders.
#include <QString>

namespace station_files {

// The full path of the station's file `relative` (for example "res/common.qss",
// "translations/Translation_en.qm", "earth/Globra.earth"): the one in the binary's folder. A
// program whose folder holds no such file (a test program built apart from the station's data)
// finds it in its working folder instead.
QString path(const QString& relative);

// The folders behind the prefix "res:" (binary's folder first). Called when the application
// object is made; calling it again does no harm.
void registerSearchPaths();

} // namespace station_files
