#!/usr/bin/env python3
"""Builds every program of the README against the installed prefix, warnings as errors,
and runs those that need no peer.

A snippet is an indented block whose last line is its compile line ("cc app.c ..." or
"c++ app.cpp ..."); the lines before it are the program.

usage: readme_snippets.py README PREFIX WORK "FLAGS"
"""
import os
import re
import shutil
import subprocess
import sys

COMPILE = re.compile(r'^(cc|c\+\+) (app\.(?:c|cpp)) (.*)$')
# These need a peer that the test does not provide: a web server, the application's Java
# objects (the service's init answers 1 without them).
NEEDS_PEER = ('corvane_https_clt', 'corvane_call_mediaservice')


def blocks(text):
    block = []
    for line in text.splitlines() + ['']:
        if line.startswith('    ') or (line == '' and block):
            block.append(line[4:])
            continue
        if block:
            yield block
        block = []


def snippets(text):
    for block in blocks(text):
        while block and block[-1] == '':
            block.pop()
        if block and COMPILE.match(block[-1]):
            yield '\n'.join(block[:-1]).strip('\n') + '\n', block[-1]


def main():
    readme, prefix, work, flags = sys.argv[1:5]
    prefix, work = os.path.abspath(prefix), os.path.abspath(work)
    found = list(snippets(open(readme).read()))
    if not found:
        print('FAIL no snippet found in ' + readme)
        return 1
    libdir = os.path.dirname(next(
        os.path.join(d, f) for d, _, fs in os.walk(prefix) for f in fs
        if f == 'corvane_os_adapter.pc'))
    libdir = os.path.normpath(os.path.join(libdir, '..'))
    env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(libdir, 'pkgconfig'),
               LD_LIBRARY_PATH=libdir)
    failures = 0
    for n, (source, line) in enumerate(found):
        where = os.path.join(work, 'snippet%d' % n)
        shutil.rmtree(where, ignore_errors=True)
        os.makedirs(where)
        compiler, name, rest = COMPILE.match(line).groups()
        with open(os.path.join(where, name), 'w') as out:
            out.write(source)
        command = '%s %s -Wall -Werror %s -o app %s' % (compiler, name, flags, rest)
        built = subprocess.run(['bash', '-c', command], cwd=where, env=env,
                               capture_output=True, text=True)
        if built.returncode != 0:
            print('FAIL snippet %d (%s) does not build:\n%s' % (n, line, built.stderr))
            failures += 1
            continue
        if any(peer in line for peer in NEEDS_PEER):
            print('built snippet %d: %s' % (n, line))
            continue
        ran = subprocess.run(['./app'], cwd=where, env=env, capture_output=True, text=True,
                             timeout=120)
        if ran.returncode != 0:
            print('FAIL snippet %d (%s) exits %d:\n%s%s' % (n, line, ran.returncode,
                                                           ran.stdout, ran.stderr))
            failures += 1
            continue
        print('built and ran snippet %d: %s' % (n, line))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
