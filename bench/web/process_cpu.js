// The CPU a browser's processes use, read from /proc: per process kind and
// thread name, and in all.
//
// A browser's processes are its process's descendants and every process
// whose environment carries the browser's tag (`kTagVariable`, set in the
// environment the browser starts with): Chromium's crash handlers and
// Firefox's crash helper are re-parented to init, and Firefox's private
// sound server (tests/web/browser.js starts one beside it) is no
// descendant either. Chromium writes its process titles over its
// children's environment, so both ways are needed.
//
// The total of a process is /proc/PID/stat's utime + stime, which keeps
// the time of its threads that ended, plus cutime + cstime, which take the
// time of its children that ended and were waited for (clock ticks, each
// of the four rounded down). A thread's time is its run time in
// /proc/PID/task/TID/schedstat (nanoseconds: the sum that stat's utime +
// stime split), or stat's utime + stime where there is no schedstat; it is
// lost when the thread ends. What the threads alive at the end do not
// account for of their kind's total is the row `kEnded` of that kind: the
// threads that ended in the window, and the ticks' rounding (under 4
// ticks a process at each end).
'use strict';

const fs = require('fs');
const {execFileSync} = require('child_process');

const kTagVariable = 'NOVARIS_BENCH_BROWSER';
const kEnded = '(ended threads)';
const kSoundServer = 'sound server';  // its own figure, not in the browser's total
const kTicks = Number(execFileSync('getconf', ['CLK_TCK']).toString());

// The fields of a /proc stat line after the command name, which may hold
// spaces and parentheses: [comm, state, ppid, ...], proc(5)'s numbers
// less 2 (ppid [2], utime [12], starttime [20]).
function ReadStat(file) {
  let text;
  try {
    text = fs.readFileSync(file, 'utf8');
  } catch (e) {
    return null;  // ended meanwhile
  }
  const close = text.lastIndexOf(')');
  return [text.slice(text.indexOf('(') + 1, close), ...text.slice(close + 2).split(' ')];
}

function ReadText(file) {
  try {
    return fs.readFileSync(file, 'utf8');
  } catch (e) {
    return '';  // ended meanwhile, or not ours to read
  }
}

// The kind of a browser's process: Chromium's from its --type (and a
// utility's sub-type: utility:audio, utility:network), Firefox's from the
// name it gives each process (Web Content, Isolated Web Co, RDD Process,
// Socket Process, Utility Process, ...), its first process `main`.
function Kind(comm, cmdline) {
  if (comm === 'pulseaudio') return kSoundServer;
  // Chromium writes each child's title over its arguments as one line.
  const args = cmdline.split(/[\0 ]/);
  const option = (name) => {
    const arg = args.find((a) => a.startsWith(`--${name}=`));
    return arg ? arg.slice(name.length + 3) : null;
  };
  if (/^chrom/.test(comm) && !/crash/.test(comm)) {
    const type = option('type');
    if (type === null) return 'browser';
    if (type === 'utility') return `utility:${(option('utility-sub-type') || '?').split('.')[0]}`;
    return type;
  }
  if (comm === 'firefox-esr' || comm === 'firefox') return 'main';
  return comm;
}

// Takes snapshots of the processes of browsers, each {id, root}: the tag
// it was started with and its process's id.
class ProcessCpu {
  constructor() {
    this.tagged = new Map();  // pid:starttime -> the tag in its environment, or null
    this.kinds = new Map();   // pid:starttime -> its kind
  }

  // Every browser's CPU so far: a Map from id to {at, processes, tasks,
  // outside}, the first two Maps from a key unique over the run to {kind,
  // seconds} (a process) or {kind, thread, seconds} (a thread); `outside`
  // counts the processes found by their tag, not in the browser's tree.
  Snapshot(browsers) {
    const at = process.hrtime.bigint();
    const stats = new Map();
    const children = new Map();
    const roots = new Map(browsers.map((b) => [b.root, b.id]));
    for (const name of fs.readdirSync('/proc')) {
      if (!/^\d+$/.test(name)) continue;
      const stat = ReadStat(`/proc/${name}/stat`);
      if (!stat) continue;
      const pid = Number(name), ppid = Number(stat[2]);
      const key = `${pid}:${stat[20]}`;
      stats.set(pid, {key, stat});
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(pid);
      if (!this.tagged.has(key)) {
        const found = ReadText(`/proc/${pid}/environ`).split('\0').find((v) => v.startsWith(`${kTagVariable}=`));
        this.tagged.set(key, found ? found.slice(kTagVariable.length + 1) : null);
      }
      const tag = this.tagged.get(key);
      if (tag !== null && browsers.some((b) => b.id === tag) && !roots.has(pid)) roots.set(pid, tag);
    }
    const result = new Map(browsers.map((b) => [b.id, {at, processes: new Map(), tasks: new Map(), outside: 0}]));
    const seen = new Set();
    for (const [root, id] of roots) {
      const stack = [root];
      while (stack.length) {
        const pid = stack.pop();
        if (seen.has(pid) || !stats.has(pid)) continue;
        seen.add(pid);
        stack.push(...(children.get(pid) || []));
        this.Add(result.get(id), pid, stats.get(pid));
        if (!browsers.some((b) => b.root === root)) result.get(id).outside++;
      }
    }
    return result;
  }

  Add(into, pid, {key, stat}) {
    if (!this.kinds.has(key)) this.kinds.set(key, Kind(stat[0], ReadText(`/proc/${pid}/cmdline`)));
    const kind = this.kinds.get(key);
    const seconds = (Number(stat[12]) + Number(stat[13]) + Number(stat[14]) + Number(stat[15])) / kTicks;
    into.processes.set(key, {kind, seconds});
    let tids = [];
    try {
      tids = fs.readdirSync(`/proc/${pid}/task`);
    } catch (e) {
      return;  // ended meanwhile
    }
    for (const tid of tids) {
      const task = ReadStat(`/proc/${pid}/task/${tid}/stat`);
      if (!task) continue;
      const run = ReadText(`/proc/${pid}/task/${tid}/schedstat`).split(' ')[0];
      const seconds = run ? Number(run) / 1e9 : (Number(task[12]) + Number(task[13])) / kTicks;
      into.tasks.set(`${tid}:${task[20]}`, {kind, thread: task[0], seconds});
    }
  }
}

// What a browser used between two of its snapshots, in shares of one
// core: {total, sound, rows, seconds, processes, outside}, rows a Map from
// `kind\tthread` to its share; the sound server is in `sound` and in rows
// but not in `total`; the counts of processes are the later snapshot's.
function Used(before, after) {
  const elapsed = Number(after.at - before.at) / 1e9;
  const byKind = new Map();
  const add = (map, key, value) => map.set(key, (map.get(key) || 0) + value);
  for (const {kind, seconds} of after.processes.values()) add(byKind, kind, seconds);
  for (const {kind, seconds} of before.processes.values()) add(byKind, kind, -seconds);
  const rows = new Map();
  const threads = new Map();
  for (const [key, {kind, thread, seconds}] of after.tasks) {
    const used = seconds - (before.tasks.get(key)?.seconds || 0);
    add(rows, `${kind}\t${thread}`, used);
    add(threads, kind, used);
  }
  for (const [kind, seconds] of byKind) add(rows, `${kind}\t${kEnded}`, seconds - (threads.get(kind) || 0));
  let total = 0;
  for (const [kind, seconds] of byKind) if (kind !== kSoundServer) total += seconds;
  for (const [key, seconds] of rows) rows.set(key, seconds / elapsed);
  return {total: total / elapsed, sound: (byKind.get(kSoundServer) || 0) / elapsed, rows, seconds: elapsed,
          processes: after.processes.size, outside: after.outside};
}

module.exports = {ProcessCpu, Used, Kind, kTagVariable, kEnded, kSoundServer};
