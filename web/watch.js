// One trainee's screen on the teacher's page, read-only: the session's
// display stream from a watcher's WebSocket, drawn by the trainee page's
// own Screen, so that it is pixel for pixel what the trainee sees.  No key
// is sent.

import { Screen } from '/screen.js';
import { Section, decodeMessage } from '/wire.js';

const CursorBlinkMs = 229;

const id = location.pathname.split('/').pop();
const screen = new Screen(document.getElementById('screen'), document.getElementById('cursor'));
const statusLine = document.getElementById('status');

function take(section) {
  switch (section.kind) {
    case Section.Hello: screen.hello(section); break;
    case Section.Cells: screen.takeCells(section); break;
    case Section.Cursor: screen.takeCursor(section); break;
    case Section.Frame: screen.takeFrame(section); break;
    case Section.Waiting: document.body.dataset.waits = String(section.waits); break;
    case Section.Ended:
      document.body.dataset.ended = '1';
      statusLine.textContent = section.message.split('\n')[0];
      break;
  }
}

async function showName() {
  const answer = await fetch('/teacher/state.json', { credentials: 'same-origin' });
  if (!answer.ok) return;
  const state = await answer.json();
  const session = state.sessions.find((s) => s.id === id);
  if (session) document.getElementById('title').textContent = (session.name || '(no name)') +
      "'s screen";
}

const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
const socket = new WebSocket(scheme + '//' + location.host + '/teacher/ws/' + id);
socket.binaryType = 'arraybuffer';
let queue = Promise.resolve();
socket.addEventListener('message', (e) => {
  queue = queue.then(async () => {
    const { sections, faults } = await decodeMessage(e.data);
    for (const fault of faults) console.warn('korvelan: the server sent ' + fault);
    for (const section of sections) {
      try {
        take(section);
      } catch (error) {
        console.warn('korvelan: cannot show a section of kind ' + section.kind + ': ' + error);
      }
    }
  });
});
socket.addEventListener('close', () => {
  if (!document.body.dataset.ended) statusLine.textContent = 'The connection to the server was lost.';
});
setInterval(() => screen.blink(), CursorBlinkMs);
showName();
