// The one piece of AdPlug's front end its players refer to: the song
// database, which the web build leaves out (no player here looks songs up).
#include <adplug/adplug.h>

CAdPlugDatabase* CAdPlug::database = nullptr;
