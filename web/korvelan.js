// The page of one KorVelan session: draws the emulated display exactly as
// the program's PNG screenshots do, sends the keys a US PC keyboard would
// give, and lists the session's files.  No build step, no libraries.
'use strict';

(function () {
  const Section = { Hello: 1, Cells: 2, Cursor: 3, Frame: 4, Text: 5, Files: 6, Ended: 7, Waiting: 8 };
  const CursorBlinkMs = 229;  // 16 frames on, 16 off at the adapter's 70 Hz

  const screen = document.getElementById('screen');
  const cursorLayer = document.getElementById('cursor');
  const display = document.getElementById('display');
  const screenText = document.getElementById('screen-text');
  const filesList = document.getElementById('files');
  const statusBox = document.getElementById('status');
  const ctx = screen.getContext('2d');
  const cursorCtx = cursorLayer.getContext('2d');

  let font = null;          // 256 x 16 bytes
  let textPalette = null;   // 16 x [r, g, b]
  let columns = 80, rows = 25;
  let cells = null;         // columns x rows x (character, attribute)
  let image = null;         // the text screen's pixels
  let graphics = false;
  let cursor = { row: 0, column: 0, shown: false, start: 0, end: 0 };
  let cursorOn = true;
  let ended = false;
  let socket = null;

  // ------------------------------------------------------------ drawing

  function fit() {
    // The 4:3 monitor in whole steps of the adapter's 640 columns where the
    // window allows, else as large as it goes.
    const width = Math.max(320, window.innerWidth - 16);
    const height = Math.max(240, window.innerHeight - 140);
    let scale = Math.floor(Math.min(width / 640, height / 480));
    let w = 640 * scale, h = 480 * scale;
    if (scale < 1) {
      const s = Math.min(width / 640, height / 480);
      w = Math.floor(640 * s);
      h = Math.floor(480 * s);
    }
    display.style.width = w + 'px';
    display.style.height = h + 'px';
  }

  function sizeCanvas(width, height) {
    if (screen.width !== width || screen.height !== height) {
      screen.width = width;
      screen.height = height;
    }
    if (cursorLayer.width !== width || cursorLayer.height !== height) {
      cursorLayer.width = width;
      cursorLayer.height = height;
    }
  }

  // One cell into the text image: 8x16 glyph, foreground the low nibble,
  // background bits 4-6 (blink shown as its steady colours).
  function drawCell(index) {
    const ch = cells[2 * index], attribute = cells[2 * index + 1];
    const fg = textPalette[attribute & 15], bg = textPalette[(attribute >> 4) & 7];
    const x0 = (index % columns) * 8, y0 = Math.floor(index / columns) * 16;
    const data = image.data, stride = columns * 8 * 4;
    for (let y = 0; y < 16; ++y) {
      const bits = font[ch * 16 + y];
      let at = (y0 + y) * stride + x0 * 4;
      for (let x = 0; x < 8; ++x, at += 4) {
        const c = (bits & (0x80 >> x)) ? fg : bg;
        data[at] = c[0]; data[at + 1] = c[1]; data[at + 2] = c[2]; data[at + 3] = 255;
      }
    }
  }

  function drawCursor() {
    cursorCtx.clearRect(0, 0, cursorLayer.width, cursorLayer.height);
    if (graphics || !cursor.shown || !cursorOn || !cells) return;
    if (cursor.row >= rows || cursor.column >= columns) return;
    const start = Math.min(cursor.start, 15), end = Math.min(cursor.end, 15);
    if (start > end) return;
    const attribute = cells[2 * (cursor.row * columns + cursor.column) + 1];
    const c = textPalette[attribute & 15];
    cursorCtx.fillStyle = 'rgb(' + c[0] + ',' + c[1] + ',' + c[2] + ')';
    cursorCtx.fillRect(cursor.column * 8, cursor.row * 16 + start, 8, end - start + 1);
  }

  function takeCells(bytes) {
    const newColumns = bytes[0], newRows = bytes[1];
    if (graphics || !cells || newColumns !== columns || newRows !== rows) {
      columns = newColumns;
      rows = newRows;
      cells = new Uint8Array(columns * rows * 2);
      image = new ImageData(columns * 8, rows * 16);
      graphics = false;
    }
    let at = 2;
    while (at + 4 <= bytes.length) {
      const first = bytes[at] | (bytes[at + 1] << 8);
      const count = bytes[at + 2] | (bytes[at + 3] << 8);
      at += 4;
      cells.set(bytes.subarray(at, at + 2 * count), 2 * first);
      at += 2 * count;
      if (font && textPalette)
        for (let i = first; i < first + count; ++i) drawCell(i);
    }
    sizeCanvas(columns * 8, rows * 16);
    ctx.putImageData(image, 0, 0);
    drawCursor();
  }

  function takeFrame(bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const width = view.getUint16(0, true), height = view.getUint16(2, true);
    const palette = bytes.subarray(4, 52);
    const frame = new ImageData(width, height);
    const data = frame.data;
    let pixel = 0;
    for (let i = 52; i < bytes.length && pixel < width * height; ++i) {
      const value = bytes[i] >> 4, run = (bytes[i] & 15) + 1;
      const r = palette[3 * value], g = palette[3 * value + 1], b = palette[3 * value + 2];
      for (let k = 0; k < run; ++k, ++pixel) {
        const at = pixel * 4;
        data[at] = r; data[at + 1] = g; data[at + 2] = b; data[at + 3] = 255;
      }
    }
    graphics = true;
    cells = null;
    sizeCanvas(width, height);
    ctx.putImageData(frame, 0, 0);
    drawCursor();
  }

  function takeFiles(text) {
    filesList.textContent = '';
    const names = text.split('\n').filter((n) => n.length > 0);
    if (names.length === 0) {
      const li = document.createElement('li');
      li.className = 'none';
      li.textContent = 'none yet';
      filesList.appendChild(li);
    }
    for (const name of names) {
      const li = document.createElement('li');
      const a = document.createElement('a');
      a.href = '/files/' + encodeURIComponent(name);
      a.textContent = name;
      a.download = name;
      li.appendChild(a);
      filesList.appendChild(li);
    }
  }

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

  const decoder = new TextDecoder('utf-8');

  function takeMessage(buffer) {
    const bytes = new Uint8Array(buffer);
    const view = new DataView(buffer);
    let at = 0;
    while (at + 5 <= bytes.length) {
      const kind = bytes[at], length = view.getUint32(at + 1, true);
      const payload = bytes.subarray(at + 5, at + 5 + length);
      at += 5 + length;
      switch (kind) {
        case Section.Hello:
          font = payload.slice(0, 4096);
          textPalette = [];
          for (let i = 0; i < 16; ++i)
            textPalette.push([payload[4096 + 3 * i], payload[4097 + 3 * i], payload[4098 + 3 * i]]);
          break;
        case Section.Cells: takeCells(payload); break;
        case Section.Cursor:
          cursor = { row: payload[0], column: payload[1], shown: payload[2] !== 0,
                     start: payload[3], end: payload[4] };
          cursorOn = true;
          drawCursor();
          break;
        case Section.Frame: takeFrame(payload); break;
        case Section.Text: screenText.textContent = decoder.decode(payload); break;
        case Section.Files: takeFiles(decoder.decode(payload)); break;
        case Section.Waiting:
          // For scripts driving the page: the display is what the program
          // waits on after this many waits.
          document.body.dataset.waits = String(view.getUint32(at - length, true));
          break;
        case Section.Ended:
          document.body.dataset.ended = '1';
          ended = true;
          showStatus(decoder.decode(payload), true);
          break;
      }
    }
  }

  // ------------------------------------------------------------ keys

  // The US layout by key position: scan code, character, with Shift.
  const Layout = {
    Digit1: [0x02, '1', '!'], Digit2: [0x03, '2', '@'], Digit3: [0x04, '3', '#'],
    Digit4: [0x05, '4', '$'], Digit5: [0x06, '5', '%'], Digit6: [0x07, '6', '^'],
    Digit7: [0x08, '7', '&'], Digit8: [0x09, '8', '*'], Digit9: [0x0A, '9', '('],
    Digit0: [0x0B, '0', ')'], Minus: [0x0C, '-', '_'], Equal: [0x0D, '=', '+'],
    KeyQ: [0x10, 'q', 'Q'], KeyW: [0x11, 'w', 'W'], KeyE: [0x12, 'e', 'E'],
    KeyR: [0x13, 'r', 'R'], KeyT: [0x14, 't', 'T'], KeyY: [0x15, 'y', 'Y'],
    KeyU: [0x16, 'u', 'U'], KeyI: [0x17, 'i', 'I'], KeyO: [0x18, 'o', 'O'],
    KeyP: [0x19, 'p', 'P'], BracketLeft: [0x1A, '[', '{'], BracketRight: [0x1B, ']', '}'],
    KeyA: [0x1E, 'a', 'A'], KeyS: [0x1F, 's', 'S'], KeyD: [0x20, 'd', 'D'],
    KeyF: [0x21, 'f', 'F'], KeyG: [0x22, 'g', 'G'], KeyH: [0x23, 'h', 'H'],
    KeyJ: [0x24, 'j', 'J'], KeyK: [0x25, 'k', 'K'], KeyL: [0x26, 'l', 'L'],
    Semicolon: [0x27, ';', ':'], Quote: [0x28, "'", '"'], Backquote: [0x29, '`', '~'],
    Backslash: [0x2B, '\\', '|'], KeyZ: [0x2C, 'z', 'Z'], KeyX: [0x2D, 'x', 'X'],
    KeyC: [0x2E, 'c', 'C'], KeyV: [0x2F, 'v', 'V'], KeyB: [0x30, 'b', 'B'],
    KeyN: [0x31, 'n', 'N'], KeyM: [0x32, 'm', 'M'], Comma: [0x33, ',', '<'],
    Period: [0x34, '.', '>'], Slash: [0x35, '/', '?'], Space: [0x39, ' ', ' '],
  };
  // Keys that are no characters: plain, Shift, Ctrl, Alt (null: none).
  const Special = {
    Enter: [0x1C0D, 0x1C0D, 0x1C0A, 0x1C00],
    NumpadEnter: [0x1C0D, 0x1C0D, 0x1C0A, 0x1C00],
    Escape: [0x011B, 0x011B, 0x011B, 0x0100],
    Backspace: [0x0E08, 0x0E08, 0x0E7F, 0x0E00],
    Tab: [0x0F09, 0x0F00, null, 0xA500],
    ArrowUp: [0x4800, 0x4800, null, null],
    ArrowDown: [0x5000, 0x5000, null, null],
    ArrowLeft: [0x4B00, 0x4B00, 0x7300, null],
    ArrowRight: [0x4D00, 0x4D00, 0x7400, null],
    Home: [0x4700, 0x4700, 0x7700, null],
    End: [0x4F00, 0x4F00, 0x7500, null],
    PageUp: [0x4900, 0x4900, 0x8400, null],
    PageDown: [0x5100, 0x5100, 0x7600, null],
    Insert: [0x5200, 0x5200, null, null],
    Delete: [0x5300, 0x5300, null, null],
  };
  // Function keys: the scan codes of F1 and F11 per modifier.
  const FunctionRows = { plain: [0x3B, 0x85], shift: [0x54, 0x87], ctrl: [0x5E, 0x89], alt: [0x68, 0x8B] };
  // Ctrl with a character that is not a letter.
  const CtrlCharacters = { '@': 0x0300, '2': 0x0300, '[': 0x1A1B, '\\': 0x2B1C, ']': 0x1B1D,
                           '^': 0x071E, '6': 0x071E, '_': 0x0C1F, '-': 0x0C1F };
  // The keypad with Num Lock: its scan codes and characters.
  const Keypad = {
    Numpad7: [0x47, '7'], Numpad8: [0x48, '8'], Numpad9: [0x49, '9'], NumpadSubtract: [0x4A, '-'],
    Numpad4: [0x4B, '4'], Numpad5: [0x4C, '5'], Numpad6: [0x4D, '6'], NumpadAdd: [0x4E, '+'],
    Numpad1: [0x4F, '1'], Numpad2: [0x50, '2'], Numpad3: [0x51, '3'], Numpad0: [0x52, '0'],
    NumpadDecimal: [0x53, '.'], NumpadMultiply: [0x37, '*'], NumpadDivide: [0x35, '/'],
  };

  const word = (scan, ch) => ((scan << 8) | ch) & 0xFFFF;

  // The key word of a key event, or null when a US PC keyboard gives none.
  function keyWord(e) {
    const code = e.code;
    const modifier = e.altKey ? 'alt' : e.ctrlKey ? 'ctrl' : e.shiftKey ? 'shift' : 'plain';
    if ((code === 'Pause' || code === 'Cancel') && e.ctrlKey) return 0x0000;
    const f = /^F([1-9]|1[0-2])$/.exec(code);
    if (f) {
      const n = Number(f[1]), row = FunctionRows[modifier];
      return word(n <= 10 ? row[0] + n - 1 : row[1] + n - 11, 0);
    }
    if (code in Special) {
      const index = { plain: 0, shift: 1, ctrl: 2, alt: 3 }[modifier];
      return Special[code][index];
    }
    if (code in Keypad) {
      const [scan, ch] = Keypad[code];
      if (!/^[0-9.+\-*/]$/.test(e.key)) {
        // Without Num Lock the digits are the cursor keys.
        const nav = { Numpad7: 'Home', Numpad8: 'ArrowUp', Numpad9: 'PageUp', Numpad4: 'ArrowLeft',
                      Numpad6: 'ArrowRight', Numpad1: 'End', Numpad2: 'ArrowDown',
                      Numpad3: 'PageDown', Numpad0: 'Insert', NumpadDecimal: 'Delete' }[code];
        return nav ? Special[nav][0] : null;
      }
      return word(scan, ch.charCodeAt(0));
    }
    if (!(code in Layout)) return null;
    const [scan, plain, shifted] = Layout[code];
    if (e.altKey) {
      if (code === 'Space') return 0x3920;
      // The top row moves its scan codes under Alt: 1..0, -, = give 78h..83h.
      if (scan >= 0x02 && scan <= 0x0D) return word(scan + 0x76, 0);
      return word(scan, 0);
    }
    if (e.ctrlKey) {
      const ch = e.shiftKey ? shifted : plain;
      if (/^[a-z]$/i.test(ch)) return word(scan, ch.toLowerCase().charCodeAt(0) - 96);
      if (code === 'Space') return 0x3920;
      return ch in CtrlCharacters ? CtrlCharacters[ch] : plain in CtrlCharacters ? CtrlCharacters[plain] : null;
    }
    // Caps Lock makes letters capitals, as on the PC.
    let ch = e.shiftKey ? shifted : plain;
    if (/^[a-z]$/i.test(plain) && e.getModifierState && e.getModifierState('CapsLock'))
      ch = e.shiftKey ? plain : shifted;
    return word(scan, ch.charCodeAt(0));
  }

  function send(keyWordValue) {
    if (!socket || socket.readyState !== WebSocket.OPEN || ended) return;
    socket.send(new Uint8Array([keyWordValue & 0xFF, keyWordValue >> 8]));
  }

  document.addEventListener('keydown', (e) => {
    if (e.isComposing || e.metaKey) return;
    const target = e.target;
    if (target && (target.tagName === 'INPUT' || target.tagName === 'TEXTAREA')) return;
    // Enter and Space on a focused button work the button.
    if (target && target.tagName === 'BUTTON' && (e.code === 'Enter' || e.code === 'Space')) return;
    const value = keyWord(e);
    if (value === null) return;
    e.preventDefault();
    send(value);
  });

  for (const button of document.querySelectorAll('#keys button')) {
    button.addEventListener('click', () => {
      send(parseInt(button.dataset.key, 16));
      screen.focus();
    });
  }

  // ------------------------------------------------------------ connection

  function connect() {
    const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
    socket = new WebSocket(scheme + '//' + location.host + '/ws');
    socket.binaryType = 'arraybuffer';
    socket.addEventListener('message', (e) => {
      if (e.data instanceof ArrayBuffer) takeMessage(e.data);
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

  window.addEventListener('resize', fit);
  setInterval(() => {
    cursorOn = !cursorOn;
    drawCursor();
  }, CursorBlinkMs);
  fit();
  screen.focus();
  connect();
})();
