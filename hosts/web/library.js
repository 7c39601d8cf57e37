// The functions the web host's C++ code imports from its page. Each module
// instance carries its own page (Module.page, given by intro.js when it
// creates the instance), so that several intros can share one document.
// Standard output and standard error reach the page byte for byte: fd_write
// is the one way the program writes to them.
mergeInto(LibraryManager.library, {
  fd_write: function(fd, iov, iovcnt, pnum) {
    let written = 0;
    for (let i = 0; i < iovcnt; i++) {
      const ptr = HEAPU32[(iov >> 2) + 2 * i];
      const len = HEAPU32[(iov >> 2) + 2 * i + 1];
      Module['page'].write(fd, HEAPU8.subarray(ptr, ptr + len));
      written += len;
    }
    HEAPU32[pnum >> 2] = written;
    return 0;
  },
  // The page calls the waker it is given when the sleep is over.
  WebSleep__deps: ['$callUserCallback'],
  WebSleep: function(ms) {
    Asyncify.handleSleep((wakeUp) => Module['page'].sleep(ms, () => callUserCallback(wakeUp)));
  },
  WebClockMs: function() { return Module['page'].clockMs(); },
  WebHold: function() { Module['page'].hold(); },
  WebPumpSound: function() { Module['page'].pumpSound(); },
  WebSoundPlays: function() { return Module['page'].soundPlays() ? 1 : 0; },
  WebStopRequested: function() { return Module['page'].stopRequested() ? 1 : 0; },
  WebVideoMode: function(mode) { Module['page'].videoMode(mode); },
  WebProgramEnded: function(code) { Module['page'].ended(code); },
});
