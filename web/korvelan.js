// The page of one KorVelan session: draws the emulated display exactly as
// the program's PNG screenshots do, sends the keys a PC keyboard would
// give, and lists the session's files.  No build step, no libraries: the
// browser loads this module and the ones it imports as they are.

import { refreshFiles } from './files.js';
import { takeKeys, takeTyping } from './keys.js';
import { Screen, View, displayBox } from './screen.js';
import { Section, decodeMessage, encodeKeyWord } from './wire.js';

const CursorBlinkMs = 229;  // 16 frames on, 16 off at the adapter's 70 Hz

// The column beside the display (keys, files) where the window is wide,
// and the room around it.
const Panel = { width: 300, gap: 8 };

const display = document.getElementById('display');
const screenCanvas = document.getElementById('screen');
const screenText = document.getElementById('screen-text');
const statusBox = document.getElementById('status');
const side = document.getElementById('side');
const keyRow = document.getElementById('keys');
const typing = document.getElementById('typing');
const screen = new Screen(screenCanvas, document.getElementById('cursor'));
const view = new View(display, screen, document.getElementById('view'));

let ended = false;
let fittedRatio = 0;  // the device-pixel ratio of the last fit
let socket = null;

// The display as large as the window lets it be, beside the column or
// above the key row; a scroll bar that comes or goes with the new layout
// changes the width, so the fit is made again once for it.
function fit() {
  for (let pass = 0; pass < 2; ++pass) {
    const width = document.documentElement.clientWidth;
    document.body.dataset.layout = 'above';
    const rowHeight = keyRow.getBoundingClientRect().bottom - side.getBoundingClientRect().top;
    const box = displayBox({ width, height: window.innerHeight },
                           { panelWidth: Panel.width, rowHeight, gap: Panel.gap });
    document.body.dataset.layout = box.layout;
    fittedRatio = window.devicePixelRatio || 1;
    view.fit(box.width, box.height, fittedRatio);
    if (document.documentElement.clientWidth === width) break;
  }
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
  fit();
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
async function takeMessage(data) {
  const { sections, faults } = await decodeMessage(data);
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

// Keys go to the program only while the screen or the touch keyboard's
// field has the focus.
const platform = { optionTypes: /^Mac/.test(navigator.platform || '') };
takeKeys(display, send, platform);
takeTyping(typing, send, platform);
typing.addEventListener('blur', () => {
  typing.hidden = true;
});

function bringUpKeyboard() {
  typing.hidden = false;
  typing.focus();
}
document.getElementById('keyboard').addEventListener('click', bringUpKeyboard);
display.addEventListener('pointerup', (e) => {
  if (e.pointerType === 'touch') bringUpKeyboard();
});

// A touch screen gets the keyboard button and the keys a touch keyboard
// lacks.
const coarse = window.matchMedia('(pointer: coarse)');
function showTouch() {
  const touch = coarse.matches || navigator.maxTouchPoints > 0 || 'ontouchstart' in window;
  document.body.classList.toggle('touch', touch);
  showFocus();
  fit();
}
coarse.addEventListener('change', showTouch);

// Where the keys go, said in words beside the focus ring (the note keeps
// its height, so that nothing under it moves between a press and its
// release).
function showFocus() {
  const here = document.activeElement === display || document.activeElement === typing;
  document.body.classList.toggle('typing', here);
}
document.addEventListener('focusin', showFocus);
document.addEventListener('focusout', () => setTimeout(showFocus));

// The keys as buttons, with their key words.  A press keeps the focus
// where it is, so a touch keyboard stays up.
for (const button of document.querySelectorAll('#keys button[data-key]')) {
  button.addEventListener('mousedown', (e) => e.preventDefault());
  button.addEventListener('click', () => {
    send(parseInt(button.dataset.key, 16));
    if (document.activeElement !== typing) display.focus();
  });
}

function connect() {
  const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
  socket = new WebSocket(scheme + '//' + location.host + '/ws');
  socket.binaryType = 'arraybuffer';
  // One message after another, in the order they came, however long a
  // frame takes to inflate.
  let taking = Promise.resolve();
  socket.addEventListener('message', (e) => {
    taking = taking.then(() => takeMessage(e.data))
      .catch((error) => console.warn('korvelan: cannot take a message: ' + error));
  });
  socket.addEventListener('close', (e) => {
    if (ended) return;
    if (e.code === 1001 && e.reason)
      showStatus('This session is open in another tab or window: ' + e.reason + '.', false);
    else
      showStatus('The connection to the server was lost. Reload the page to return to the ' +
                 'session, if it still runs.', true);
  });
}

// A new zoom or a move to a screen of other pixels changes the ratio of
// device pixels to CSS pixels, which a resize does not always tell: the
// blink looks at it too.
function fitAgainOnNewRatio() {
  if ((window.devicePixelRatio || 1) !== fittedRatio) fit();
}

window.addEventListener('resize', fit);
setInterval(() => {
  fitAgainOnNewRatio();
  screen.blink();
}, CursorBlinkMs);
showTouch();
display.focus();
connect();
