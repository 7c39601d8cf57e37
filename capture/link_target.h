// Where a write to a name lands, as the shell's `> name` finds it: the
// name itself, or through symbolic links (dangling ones included) the name
// the last link points to, which a write then creates.
#pragma once

#include <string>

// `path` itself when it leads to something (the system follows its links
// as it opens it); else, where it is a dangling symbolic link, the name
// the last link of the chain points to, each relative link taken from the
// folder the link is in. A loop of links stops after as many as the
// system follows (the write then fails as open() would).
std::string FollowLinks(const std::string& path);
