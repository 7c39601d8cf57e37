// Standard input, output and error as a program that opens files relies on
// them: open, so that the first file or socket it opens never becomes one of
// them by chance.
#pragma once

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed (read-only
// for 0, write-only for 1 and 2), before anything else opens a file. A
// program started with `>&-` would otherwise get its first file or socket
// (the X connection, an output file) as its standard output, and its
// messages and farewell would go into that. Returns false, with errno set,
// when /dev/null cannot be opened; the caller should then end at once, as it
// has no safe way to say why.
bool OpenStandardDescriptors();
