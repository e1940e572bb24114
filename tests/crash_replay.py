#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What a power cut can leave of a run, and what a later run makes of it.

Records a run of morvane-convert with strace (every call on files and
folders, with the paths of their descriptors), replays the calls into a
model of the disk (each file's data, each folder's entries, and how much of
each a flush has made durable), and builds every state a power cut can
leave after each call: the folder changes not yet flushed undone, or kept
with the file data not yet flushed dropped, or cut half-way. On each state
it runs `morvane-convert -u` (with the recorded run's -o) and checks that
every output is then the whole conversion of its input: no state may leave
an output that the update run takes for up to date when it is not.

Each state is rebuilt at the recorded run's own paths, the program's state
folder with them, on a file system mounted for it alone (a tmpfs in a
mount namespace of its own): to the update run, the machine has started
again since, as after a power cut. Where the machine gives the test no
mount namespace (a container), or with CRASH_REPLAY_NO_MOUNTS=1, the files
are put back in place and the run's records are marked as of another boot
instead.

  crash_replay.py TOOL [SCENARIO...]

With no scenario, runs them all: runs with -u, with --sync and with
neither, new outputs and replaced ones, beside the inputs and with -o, and
a watch. Exits 1 when a state fools the update run, naming it.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

CALL = re.compile(r'^(?P<pid>\d+)\s+(?P<name>\w+)\((?P<args>.*)\)\s+=\s+(?P<result>-?\d+)(?P<rest>.*)$')
# A descriptor as strace -y shows it: 5</tmp/x/in>, 7</tmp/x/in/#1234>(deleted)
DESCRIPTOR = re.compile(r'(-?\d+|AT_FDCWD)<([^>]*)>')
STRING = re.compile(r'"((?:[^"\\]|\\.)*)"')


def unescape(text):
    return text.encode('latin-1').decode('unicode_escape').encode('latin-1')


def joined_calls(trace):
    """The calls of the trace, each whole: an unfinished call's line joined
    with its resumption, in the order the calls ended."""
    unfinished = {}
    for line in trace.splitlines():
        pid, _, text = line.partition(' ')
        text = text.strip()
        if text.endswith('<unfinished ...>'):
            unfinished[pid] = text[: -len('<unfinished ...>')].rstrip()
            continue
        resumed = re.match(r'<\.\.\. \w+ resumed>(.*)$', text)
        if resumed:
            text = unfinished.pop(pid, '') + resumed.group(1)
        yield pid + ' ' + text


class Disk:
    """The files and folders a run's calls reach: each file's data written
    and flushed, each folder's entries as they are and as flushed."""

    def __init__(self, folders):
        self.length = {}      # object -> bytes written
        self.durable = {}     # object -> bytes flushed
        self.entries = {}     # folder path -> {name: object}
        self.flushed = {}     # folder path -> {name: object} as flushed
        self.descriptors = {}  # descriptor -> object
        self.offsets = {}     # descriptor -> offset of the next write
        self.outside = {}     # path -> (bytes, status) at the run's end
        for folder in folders:
            names = {}
            for name in os.listdir(folder):
                if os.path.isfile(os.path.join(folder, name)):
                    obj = 'before:' + os.path.join(folder, name)
                    size = os.path.getsize(os.path.join(folder, name))
                    self.length[obj] = self.durable[obj] = size
                    names[name] = obj
            self.entries[folder] = dict(names)
            self.flushed[folder] = dict(names)

    def take(self, call):
        """Applies one successful call."""
        match = CALL.match(call)
        if not match or int(match.group('result')) < 0:
            return False
        name, args, result = match.group('name'), match.group('args'), match.group('result')
        rest = match.group('rest')
        descriptors = DESCRIPTOR.findall(args)
        strings = [unescape(s).decode('utf-8', 'surrogateescape') for s in STRING.findall(args)]
        if name in ('openat', 'open'):
            opened = DESCRIPTOR.match(result + rest.strip()) if rest.strip().startswith('<') else None
            if not opened:
                return False
            number, path = int(result), rest.strip()[1:].split('>')[0]
            folder = descriptors[0][1] if descriptors else os.getcwd()
            if 'O_TMPFILE' in args:
                obj = 'new:' + path
                self.length[obj] = self.durable[obj] = 0
            elif folder in self.entries and strings and '/' not in strings[0]:
                known = self.entries[folder].get(strings[0])
                if known is None and 'O_CREAT' in args:
                    known = 'new:' + os.path.join(folder, strings[0]) + ':' + str(len(self.length))
                    self.length[known] = self.durable[known] = 0
                    self.entries[folder][strings[0]] = known
                elif known is None and os.path.join(folder, strings[0]) in self.outside:
                    # Made by another process meanwhile (a file dropped
                    # into a watched folder): there, and flushed by its
                    # writer.
                    known = 'before:' + os.path.join(folder, strings[0])
                    self.length[known] = self.durable[known] = len(self.outside[os.path.join(folder, strings[0])][0])
                    self.entries[folder][strings[0]] = known
                    self.flushed[folder][strings[0]] = known
                elif known is not None and 'O_TRUNC' in args:
                    self.length[known] = 0
                    self.durable[known] = 0  # its blocks are given back at once
                obj = known
            elif strings and strings[0].startswith('/proc/self/fd/'):
                obj = self.descriptors.get(int(strings[0].rsplit('/', 1)[1]))
            else:
                obj = None
            self.descriptors[number] = obj
            self.offsets[number] = 0
            return True
        if name in ('write', 'pwrite64', 'writev'):
            number = int(descriptors[0][0])
            obj = self.descriptors.get(number)
            if obj is None or obj not in self.length:
                return False
            written = int(result)
            if name == 'pwrite64':
                offset = int(args.rsplit(',', 1)[1])
            else:
                offset = self.offsets.get(number, 0)
                self.offsets[number] = offset + written
            self.length[obj] = max(self.length[obj], offset + written)
            return True
        if name in ('fsync', 'fdatasync'):
            number, path = int(descriptors[0][0]), descriptors[0][1]
            if path in self.entries:
                self.flushed[path] = dict(self.entries[path])
            obj = self.descriptors.get(number)
            if obj in self.length:
                self.durable[obj] = self.length[obj]
            return True
        if name in ('sync', 'syncfs'):
            for obj in self.length:
                self.durable[obj] = self.length[obj]
            for folder in self.entries:
                self.flushed[folder] = dict(self.entries[folder])
            return True
        if name == 'linkat':
            target_folder = descriptors[-1][1]
            if target_folder not in self.entries:
                return False
            if strings[0].startswith('/proc/self/fd/'):
                obj = self.descriptors.get(int(strings[0].rsplit('/', 1)[1]))
            else:
                obj = self.descriptors.get(int(descriptors[0][0]))
            self.entries[target_folder][strings[-1]] = obj
            return True
        if name in ('renameat', 'renameat2', 'rename'):
            source, target = descriptors[0][1], descriptors[1][1]
            if source not in self.entries or target not in self.entries:
                return False
            obj = self.entries[source].pop(strings[0], None)
            if obj is not None:
                self.entries[target][strings[1]] = obj
            return True
        if name in ('unlinkat', 'unlink'):
            folder = descriptors[0][1] if descriptors else None
            if folder in self.entries:
                self.entries[folder].pop(strings[0], None)
                return True
            return False
        if name == 'close':
            self.descriptors.pop(int(descriptors[0][0]) if descriptors else int(args), None)
            return False
        if name in ('ftruncate',):
            obj = self.descriptors.get(int(descriptors[0][0]))
            if obj in self.length:
                self.length[obj] = min(self.length[obj], int(args.rsplit(',', 1)[1]))
                self.durable[obj] = min(self.durable[obj], self.length[obj])
            return True
        return False

    def crash_states(self):
        """What a power cut now can leave, by folder: {name: (object,
        bytes)}, one for each way it can fall."""
        ways = {
            'folder changes undone': (self.flushed, lambda obj: self.durable[obj]),
            'unflushed data dropped': (self.entries, lambda obj: self.durable[obj]),
            'unflushed data cut': (self.entries,
                                   lambda obj: self.durable[obj] + (self.length[obj] - self.durable[obj]) // 2),
        }
        for way, (entries, kept) in ways.items():
            state = {}
            for folder, names in entries.items():
                state[folder] = {name: (obj, kept(obj) if obj in self.length else 0)
                                 for name, obj in names.items() if obj is not None}
            yield way, state


def run(command, **kwargs):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kwargs)


def environment_with_state(state_home):
    """The environment of the tool's runs: its state folder the test's own."""
    environment = dict(os.environ)
    environment['XDG_STATE_HOME'] = state_home
    return environment


def traced_environment(state_home):
    """The environment of the run strace records: a sanitizer build's leak
    check cannot work under ptrace, and would end the run."""
    environment = environment_with_state(state_home)
    environment['ASAN_OPTIONS'] = ':'.join(filter(None, [environment.get('ASAN_OPTIONS'), 'detect_leaks=0']))
    return environment


def make_inputs(folder, count):
    os.makedirs(folder)
    for i in range(count):
        lines = ''.join('2612%02d,%d00,%d.5,45.1\r\n' % (10 + i, 10 + j, j) for j in range(20 + i))
        with open(os.path.join(folder, 'st%02d.aqi' % i), 'w', newline='') as f:
            f.write('Station %d\r\n' % i + lines)
    past = time.time() - 3600
    for name in os.listdir(folder):
        os.utime(os.path.join(folder, name), (past, past))


def scenario_runs():
    """name -> (options of the recorded run, whether outputs are there
    before it (older than their inputs), -o, a watch)."""
    return {
        'update': (['-u'], False, False, False),
        'update-replacing': (['-u'], True, False, False),
        'update-o': (['-u'], False, True, False),
        'sync': (['--sync'], False, False, False),
        'sync-replacing': (['--sync'], True, False, False),
        'sync-o': (['--sync'], False, True, False),
        'watch': (['--watch'], False, False, True),
        'plain': ([], False, False, False),
        'plain-replacing': ([], True, False, False),
        'plain-o': ([], False, True, False),
    }


def record(tool, work, options, replacing, with_output, watch):
    """The recorded run's folders (under work/place), what its outputs must
    hold, the files before and after it, and its calls."""
    place = os.path.join(work, 'place')
    inputs = os.path.join(place, 'in')
    make_inputs(inputs, 6)
    output = os.path.join(place, 'out') if with_output else inputs
    if with_output:
        os.makedirs(output)
    state_home = os.path.join(place, 'state')
    state = os.path.join(state_home, 'morvane')
    os.makedirs(state)
    scratch_state = os.path.join(work, 'scratch-state')
    expected_dir = os.path.join(work, 'expected')
    shutil.copytree(inputs, expected_dir)
    run([tool, expected_dir], check=True, env=environment_with_state(scratch_state))
    expected = {name: open(os.path.join(expected_dir, name), 'rb').read()
                for name in os.listdir(expected_dir) if name.endswith('.txt')}
    if replacing:
        past = time.time() - 7200  # older than the inputs: to be replaced
        for name in expected:
            path = os.path.join(output, name)
            with open(path, 'wb') as f:
                f.write(b'an old output\r\n')
            os.utime(path, (past, past))
    before = {}
    for folder in {inputs, output, state}:
        for name in os.listdir(folder):
            path = os.path.join(folder, name)
            if os.path.isfile(path):
                before[path] = (open(path, 'rb').read(), os.stat(path))
    disk = Disk(sorted({inputs, output, state}))
    trace = os.path.join(work, 'trace')
    command = ['strace', '-f', '-qq', '-y', '-s', '0', '-o', trace,
               '-e', 'trace=%file,%desc,fsync,fdatasync,sync,syncfs', tool] + options
    if with_output:
        command += ['-o', output]
    command += [inputs]
    if watch:
        process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                   env=traced_environment(state_home))
        first = process.stdout.readline()  # the first run's listing
        while 'No errors found' not in first:
            first = process.stdout.readline()
            if not first:
                raise SystemExit('the watch ended before its first run did')
        # A file that arrives: converted as the watch hands it over.
        with open(os.path.join(inputs, 'late.aqi'), 'w', newline='') as f:
            f.write('Station late\r\n261299,1200,1.5,45.1\r\n')
        while 'Written: LATE.txt' not in process.stdout.readline():
            pass
        # The watch is strace's child: ended as a service is stopped.
        children = open('/proc/%d/task/%d/children' % (process.pid, process.pid)).read().split()
        for child in children:
            os.kill(int(child), signal.SIGTERM)
        process.communicate(timeout=60)
        late = os.path.join(work, 'late')
        os.makedirs(late)
        shutil.copy(os.path.join(inputs, 'late.aqi'), late)
        run([tool, late], check=True, env=environment_with_state(scratch_state))
        expected['LATE.txt'] = open(os.path.join(late, 'LATE.txt'), 'rb').read()
    else:
        run(command, check=True, env=traced_environment(state_home))
    final = {}
    for folder in {inputs, output, state}:
        for name in os.listdir(folder):
            path = os.path.join(folder, name)
            final[path] = (open(path, 'rb').read(), os.stat(path))
    disk.outside = final
    with open(trace, encoding='utf-8', errors='surrogateescape') as f:
        calls = list(joined_calls(f.read()))
    return place, inputs, output, expected, before, disk, calls, final


def replay(tool, options, replacing, with_output, watch):
    """The number of crash states checked, and those that fool the update
    run, described."""
    work = tempfile.mkdtemp(prefix='crash-replay-')
    try:
        place, inputs, output, expected, before, disk, calls, final = record(tool, work, options, replacing,
                                                                              with_output, watch)
        fooled = []
        checked = 0
        seen_states = set()
        for index, call in enumerate(calls):
            if not disk.take(call):
                continue
            for way, state in disk.crash_states():
                key = repr(sorted((f, sorted(n.items())) for f, n in state.items()))
                if key in seen_states:
                    continue
                seen_states.add(key)
                checked += 1
                problem = check_state(tool, work, place, inputs, output, with_output, expected, before, disk, final,
                                      state)
                if problem:
                    fooled.append('after call %d (%s), %s: %s' % (index, call.split(' ', 1)[1][:90], way, problem))
        return checked, fooled
    finally:
        shutil.rmtree(work, ignore_errors=True)


def bytes_of(obj, kept, disk, final, before):
    """The first `kept` bytes of the object as a power cut leaves them."""
    if obj.startswith('before:'):
        path = obj[len('before:'):]
        return (before.get(path) or final[path])[0][:kept]
    # A new file: its bytes are those it holds at the end under any name.
    for folder, names in disk.entries.items():
        for entry, known in names.items():
            if known == obj and os.path.join(folder, entry) in final:
                return final[os.path.join(folder, entry)][0][:kept]
    return b'\0' * kept  # a temporary removed since: any bytes


def check_state(tool, work, place, inputs, output, with_output, expected, before, disk, final, state):
    """Builds the state, runs the update run over it, and says what is
    wrong with its outputs then (empty: nothing)."""
    staged = os.path.join(work, 'staged')
    result = os.path.join(work, 'result')
    for folder in (staged, result):
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
    for folder, names in state.items():
        target = os.path.join(staged, os.path.relpath(folder, place))
        os.makedirs(target, exist_ok=True)
        for entry, (obj, kept) in names.items():
            path = os.path.join(target, entry)
            with open(path, 'wb') as f:
                f.write(bytes_of(obj, kept, disk, final, before))
            if obj.startswith('before:'):
                # As old as it was: an input, or an output from before the run.
                stat = (before.get(obj[len('before:'):]) or final[obj[len('before:'):]])[1]
                os.utime(path, ns=(stat.st_atime_ns, stat.st_mtime_ns))
    for folder in (inputs, output, os.path.join(place, 'state', 'morvane')):
        os.makedirs(os.path.join(staged, os.path.relpath(folder, place)), exist_ok=True)
    # At the recorded paths, on a file system mounted anew: the update run
    # meets what a power cut left, as after the machine's new start.
    command = [tool, '-u', '-q'] + (['-o', output] if with_output else []) + [inputs]
    rerun = run_after_restart(place, staged, result, command, os.path.join(place, 'state'),
                              environment_with_state(os.path.join(place, 'state')))
    if rerun.returncode not in (0, 1) or b'mount:' in rerun.stderr:
        return 'the update run could not be started on the state: %s' % rerun.stderr.decode(errors='replace')
    result_output = os.path.join(result, os.path.relpath(output, place))
    result_inputs = os.path.join(result, os.path.relpath(inputs, place))
    problems = []
    for entry, data in sorted(expected.items()):
        if entry == 'LATE.txt' and not os.path.exists(os.path.join(result_inputs, 'late.aqi')):
            continue  # its input had not come yet
        path = os.path.join(result_output, entry)
        got = open(path, 'rb').read() if os.path.exists(path) else None
        if got != data:
            problems.append('%s is %s after the update run (status %d)' %
                            (entry, 'missing' if got is None else '%d bytes, not %d' % (len(got), len(data)),
                             rerun.returncode))
    return '; '.join(problems)


def new_mounts_allowed():
    """Whether this machine lets the test mount a file system of its own in
    a mount namespace (a container may not)."""
    return run(['unshare', '--map-root-user', '--mount', 'true']).returncode == 0


NEW_MOUNTS = None


def run_after_restart(place, staged, result, command, state_home, environment):
    """Runs `command` on the files of `staged`, put at `place`, as after a
    power cut and the machine's new start, and copies `place` to `result`
    then. Where the test may mount, `place` is a file system mounted anew
    (a tmpfs in a mount namespace of its own), so that every record of the
    run is of another span of write-back; where it may not, the files are
    copied to `place` and each record is marked as of another boot, as the
    tool's own records say it."""
    global NEW_MOUNTS
    if NEW_MOUNTS is None:
        NEW_MOUNTS = os.environ.get('CRASH_REPLAY_NO_MOUNTS') != '1' and new_mounts_allowed()
        if not NEW_MOUNTS:
            print('note: no mount namespace here: records are marked as of another boot instead')
    if NEW_MOUNTS:
        script = ('mount -t tmpfs crash-state "$1" && cp -a "$2/." "$1/" && shift 3 && '
                  '{ "$@"; status=$?; } ; cp -a "$place/." "$result/" && exit $status')
        return run(['unshare', '--map-root-user', '--mount', 'sh', '-c',
                    'place="$1"; result="$3"; ' + script, 'sh', place, staged, result] + command, env=environment)
    shutil.rmtree(place)
    subprocess.run(['cp', '-a', staged, place], check=True)
    records = os.path.join(state_home, 'morvane')
    for name in os.listdir(records) if os.path.isdir(records) else []:
        path = os.path.join(records, name)
        with open(path, 'rb') as f:
            lines = f.read().split(b'\n')
        lines = [b'span ' + b'another boot, as after a power cut'.hex().encode() if line.startswith(b'span ') else line
                 for line in lines]
        with open(path, 'wb') as f:
            f.write(b'\n'.join(lines))
    rerun = run(command, env=environment)
    shutil.rmtree(result)
    subprocess.run(['cp', '-a', place, result], check=True)
    return rerun


def records_in(state_home):
    folder = os.path.join(state_home, 'morvane')
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else []


def check_records_without_crash(tool):
    """Without a crash between them, an update run trusts what a plain run
    named and drops its record; a tree's record covers its subfolders, and
    a run whose state folder cannot be made flushes instead. Returns what
    went wrong."""
    work = tempfile.mkdtemp(prefix='crash-replay-')
    problems = []
    try:
        state_home = os.path.join(work, 'state')
        environment = environment_with_state(state_home)
        inputs = os.path.join(work, 'in')
        make_inputs(inputs, 3)
        run([tool, inputs], check=True, env=environment)
        if len(records_in(state_home)) != 1:
            problems.append('a plain run kept records %s, not one' % records_in(state_home))
        rerun = run([tool, '-u', inputs], env=environment)
        if rerun.stdout.count(b'Up to date: ') != 3:
            problems.append('the update run in the same start did not trust the outputs: %r' % rerun.stdout)
        if records_in(state_home):
            problems.append('the update run left records %s' % records_in(state_home))
        # A tree: its outputs cut behind the run's back, after a restart.
        tree = os.path.join(work, 'tree')
        make_inputs(os.path.join(tree, 'sub'), 2)
        run([tool, '-r', tree], check=True, env=environment)
        whole = open(os.path.join(tree, 'sub', 'ST01.txt'), 'rb').read()
        stat = os.stat(os.path.join(tree, 'sub', 'ST01.txt'))
        with open(os.path.join(tree, 'sub', 'ST01.txt'), 'r+b') as f:
            f.truncate(len(whole) // 2)
        os.utime(os.path.join(tree, 'sub', 'ST01.txt'), ns=(stat.st_atime_ns, stat.st_mtime_ns))
        result = os.path.join(work, 'result')
        staged = os.path.join(work, 'staged')
        os.makedirs(result)
        shutil.copytree(tree, staged)
        # Updated as a tree, and as the one folder below (its record found
        # as its parent's).
        kept = os.path.join(work, 'kept-state')
        shutil.copytree(state_home, kept)
        for update in (['-r', '$1'], ['$1/sub']):
            shutil.rmtree(result)
            os.makedirs(result)
            shutil.rmtree(state_home)
            shutil.copytree(kept, state_home)  # as the crash left it: the last update run settled it
            restarted = run_after_restart(tree, staged, result,
                                          [tool, '-u', '-q'] + [a.replace('$1', tree) for a in update], state_home,
                                          environment)
            got = open(os.path.join(result, 'sub', 'ST01.txt'), 'rb').read() if restarted.returncode == 0 else b''
            if got != whole:
                problems.append('after a restart, the update run %s kept a cut output (status %d, %r)' %
                                (update, restarted.returncode, restarted.stderr))
        # The records as the crash left them, not as the last update run (or
        # the marking as of another boot, where there is no mount namespace)
        # left them.
        shutil.rmtree(state_home)
        shutil.copytree(kept, state_home)
        # A record of a folder that is gone goes with the next record made.
        gone = os.path.join(work, 'gone')
        make_inputs(gone, 1)
        run([tool, gone], check=True, env=environment)
        before_gone = records_in(state_home)
        shutil.rmtree(gone)
        other = os.path.join(work, 'other')
        make_inputs(other, 1)
        run([tool, other], check=True, env=environment)
        if len(records_in(state_home)) != len(before_gone):
            problems.append('records %s after a gone folder\'s and a new one, not %d' %
                            (records_in(state_home), len(before_gone)))
        # Records of this boot older than two minutes go with the next record
        # made, after one flush of their file system.
        for name in records_in(state_home):
            path = os.path.join(state_home, 'morvane', name)
            with open(path, 'rb') as f:
                lines = f.read().split(b'\n')
            old = ('since %d 0' % (time.time() - 300)).encode()
            with open(path, 'wb') as f:
                f.write(b'\n'.join(old if line.startswith(b'since ') else line for line in lines))
        newest = os.path.join(work, 'newest')
        make_inputs(newest, 1)
        trace = os.path.join(work, 'pruning')
        run(['strace', '-f', '-qq', '-o', trace, '-e', 'trace=syncfs', tool, newest], check=True,
            env=traced_environment(state_home))
        syncs = sum(1 for line in open(trace) if 'syncfs(' in line)
        if len(records_in(state_home)) != 1 or syncs != 1:
            problems.append('after old records, a new one left %s with %d flushes of the file system, not one' %
                            (records_in(state_home), syncs))
        # No state folder to be had: the run flushes its outputs instead.
        blocked = os.path.join(work, 'blocked')
        with open(blocked, 'w') as f:
            f.write('a file where the state folder would be')
        trace = os.path.join(work, 'flushes')
        shutil.rmtree(inputs)
        make_inputs(inputs, 3)
        run(['strace', '-f', '-qq', '-o', trace, '-e', 'trace=fsync,fdatasync', tool, inputs], check=True,
            env=traced_environment(blocked))
        flushes = sum(1 for line in open(trace) if 'fdatasync' in line or 'fsync' in line)
        if flushes < 3:
            problems.append('without a state folder, the plain run flushed %d times, not once a file' % flushes)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return problems


def main():
    tool = os.path.realpath(sys.argv[1])
    names = sys.argv[2:] or list(scenario_runs())
    runs = scenario_runs()
    failed = False
    for name in names:
        options, replacing, with_output, watch = runs[name]
        checked, fooled = replay(tool, options, replacing, with_output, watch)
        print('%s: %d crash states, %d fool the update run' % (name, checked, len(fooled)))
        for problem in fooled[:5]:
            print('  ' + problem)
        if checked == 0:
            print('  no state was built: the trace was not read')
            failed = True
        if fooled:
            failed = True
    if not sys.argv[2:]:
        problems = check_records_without_crash(tool)
        print('records without a crash: %s' % ('; '.join(problems) or 'as they should be'))
        failed = failed or bool(problems)
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
