// The page of one KorVelan session: draws the emulated display exactly as
// the program's PNG screenshots do, sends the keys a US PC keyboard would
// give, and lists the session's files.  No build step, no libraries: the
// browser loads this module and the ones it imports as they are.

import { refreshFiles } from './files.js';
import { keyWord } from './keys.js';
import { Screen } from './screen.js';
import { Section, decodeMessage, encodeKeyWord } from './wire.js';

const CursorBlinkMs = 229;  // 16 frames on, 16 off at the adapter's 70 Hz

// The monitor: 4:3, in whole steps of the adapter's 640 columns where the
// window allows; the room the key buttons and the file list take below it.
const Monitor = { width: 640, height: 480, minWidth: 320, minHeight: 240 };
const Margin = { width: 16, height: 140 };

const display = document.getElementById('display');
const screenCanvas = document.getElementById('screen');
const screenText = document.getElementById('screen-text');
const statusBox = document.getElementById('status');
const screen = new Screen(screenCanvas, document.getElementById('cursor'));

let ended = false;
let socket = null;

function fit() {
  const width = Math.max(Monitor.minWidth, window.innerWidth - Margin.width);
  const height = Math.max(Monitor.minHeight, window.innerHeight - Margin.height);
  const fits = Math.min(width / Monitor.width, height / Monitor.height);
  const scale = fits >= 1 ? Math.floor(fits) : fits;
  display.style.width = Math.floor(Monitor.width * scale) + 'px';
  display.style.height = Math.floor(Monitor.height * scale) + 'px';
}

// The first line says what happened; the rest (the program's last words)
// keeps its lines.
function showStatus(message, offerNew) {
  statusBox.textContent = '';
  const lines = message.split('\n');
  const p = document.createElement('p');
  p.textContent = lines[0];
  statusBox.appendChild(p);
  const rest = lines.slice(1).join('\n').trim();
  if (rest) {
    const pre = document.createElement('pre');
    pre.textContent = rest;
    statusBox.appendChild(pre);
  }
  if (offerNew) {
    const form = document.createElement('form');
    form.method = 'post';
    form.action = '/new';
    const button = document.createElement('button');
    button.textContent = 'Start a new session';
    form.appendChild(button);
    statusBox.appendChild(form);
  }
  statusBox.hidden = false;
}

function take(section) {
  switch (section.kind) {
    case Section.Hello: screen.hello(section); break;
    case Section.Cells: screen.takeCells(section); break;
    case Section.Cursor: screen.takeCursor(section); break;
    case Section.Frame: screen.takeFrame(section); break;
    case Section.Text: screenText.textContent = section.text; break;
    case Section.Files: refreshFiles(); break;
    case Section.Waiting:
      // For scripts driving the page: the display is what the program
      // waits on after this many waits.
      document.body.dataset.waits = String(section.waits);
      break;
    case Section.Ended:
      document.body.dataset.ended = '1';
      ended = true;
      showStatus(section.message, true);
      break;
  }
}

// A message the page cannot take in full is taken as far as it can be,
// and what went wrong goes to the console: the page keeps running.
function takeMessage(data) {
  const { sections, faults } = decodeMessage(data);
  for (const fault of faults) console.warn('korvelan: the server sent ' + fault);
  for (const section of sections) {
    try {
      take(section);
    } catch (e) {
      console.warn('korvelan: cannot show a section of kind ' + section.kind + ': ' + e);
    }
  }
}

function send(word) {
  if (!socket || socket.readyState !== WebSocket.OPEN || ended) return;
  socket.send(encodeKeyWord(word));
}

document.addEventListener('keydown', (e) => {
  if (e.isComposing || e.metaKey) return;
  const target = e.target;
  if (target && (target.tagName === 'INPUT' || target.tagName === 'TEXTAREA')) return;
  // Enter and Space on a focused button work the button.
  if (target && target.tagName === 'BUTTON' && (e.code === 'Enter' || e.code === 'Space')) return;
  const word = keyWord(e);
  if (word === null) return;
  e.preventDefault();
  send(word);
});

// The keys the browser keeps for itself, as buttons with their key words.
for (const button of document.querySelectorAll('#keys button')) {
  button.addEventListener('click', () => {
    send(parseInt(button.dataset.key, 16));
    screenCanvas.focus();
  });
}

function connect() {
  const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
  socket = new WebSocket(scheme + '//' + location.host + '/ws');
  socket.binaryType = 'arraybuffer';
  socket.addEventListener('message', (e) => takeMessage(e.data));
  socket.addEventListener('close', (e) => {
    if (ended) return;
    if (e.code === 1001 && e.reason)
      showStatus('This session is open in another tab or window: ' + e.reason + '.', false);
    else
      showStatus('The connection to the server was lost. Reload the page to return to the ' +
                 'session, if it still runs.', true);
  });
}

window.addEventListener('resize', fit);
setInterval(() => screen.blink(), CursorBlinkMs);
fit();
screenCanvas.focus();
connect();
