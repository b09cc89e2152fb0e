// The trainee's file list as the page groups it: sessions newest first as
// the server sends them, the printer's raw bytes apart, empty sessions
// left out, and file URLs that keep any name one part of the path.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { fileUrl, groupFiles } from '../../web/files.js';

test('sessions keep their order; lpt1.prn goes apart; empty ones are left out', () => {
  const listing = {
    name: 'Anna',
    sessions: [
      { id: 'b', started: 200, ended: null, current: true,
        files: ['KORVELAN.out', 'lpt1.prn', 'print-1.pdf'] },
      { id: 'e', started: 150, ended: 160, current: false, files: [] },
      { id: 'a', started: 100, ended: 120, current: false, files: ['lpt1.prn'] },
    ],
  };
  assert.deepEqual(groupFiles(listing), [
    { id: 'b', started: 200, current: true, files: ['KORVELAN.out', 'print-1.pdf'],
      raw: ['lpt1.prn'] },
    { id: 'a', started: 100, current: false, files: [], raw: ['lpt1.prn'] },
  ]);
});

test('an answer of another shape lists nothing', () => {
  for (const listing of [null, {}, { sessions: null }, { sessions: [{ id: 'x' }] }])
    assert.deepEqual(groupFiles(listing), [], JSON.stringify(listing));
});

test('a file URL escapes both parts', () => {
  const cases = [
    ['0123', 'KORVELAN.out', '/files/0123/KORVELAN.out'],
    ['0123', 'run#1 ?.out', '/files/0123/run%231%20%3F.out'],
    ['0123', 'a/../../b', '/files/0123/a%2F..%2F..%2Fb'],
    ['../x', 'y', '/files/..%2Fx/y'],
  ];
  for (const [id, name, url] of cases) assert.equal(fileUrl(id, name), url, name);
});
