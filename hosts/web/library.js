// The functions the web host's C++ code imports from the page (page_*.js
// defines what they call). Standard output and standard error reach the
// page byte for byte: fd_write is the one way the program writes to them.
mergeInto(LibraryManager.library, {
  fd_write: function(fd, iov, iovcnt, pnum) {
    var written = 0;
    for (var i = 0; i < iovcnt; i++) {
      var ptr = HEAPU32[(iov >> 2) + 2 * i];
      var len = HEAPU32[(iov >> 2) + 2 * i + 1];
      novarisWrite(fd, HEAPU8.subarray(ptr, ptr + len));
      written += len;
    }
    HEAPU32[pnum >> 2] = written;
    return 0;
  },
  WebPumpSound: function() { novarisPumpSound(); },
  WebSoundPlays: function() { return novarisSoundPlays() ? 1 : 0; },
  WebVideoMode: function(mode) { novarisVideoMode(mode); },
  WebProgramEnded: function(code) { novarisEnded(code); },
});
