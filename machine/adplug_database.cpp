// The one piece of AdPlug's front end its players refer to: the song
// database. No player here looks songs up, so it stays empty, and a build
// that links AdPlug's parts one by one (the web build, a program linking
// the static archive) leaves out the front end and its list of every player.
#include <adplug/adplug.h>

CAdPlugDatabase* CAdPlug::database = nullptr;
