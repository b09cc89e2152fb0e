// The key words a US PC keyboard gives (scan code in the high byte, the
// character in the low byte), made from the browser's key events by key
// position (KeyboardEvent.code): a trainee with another layout still gets
// the keys the program's help names, where they sit on a US keyboard.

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
const SpecialColumn = { plain: 0, shift: 1, ctrl: 2, alt: 3 };

// Function keys: the scan codes of F1 and F11 per modifier (F1..F10 follow
// one another, F11 and F12 came later and sit elsewhere).
const FunctionRows = {
  plain: [0x3B, 0x85], shift: [0x54, 0x87], ctrl: [0x5E, 0x89], alt: [0x68, 0x8B],
};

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
// Without Num Lock the keypad's digits are the cursor keys.
const KeypadCursor = {
  Numpad7: 'Home', Numpad8: 'ArrowUp', Numpad9: 'PageUp', Numpad4: 'ArrowLeft',
  Numpad6: 'ArrowRight', Numpad1: 'End', Numpad2: 'ArrowDown', Numpad3: 'PageDown',
  Numpad0: 'Insert', NumpadDecimal: 'Delete',
};

// The top row moves its scan codes under Alt: 1..0, -, = give 78h..83h.
const AltTopRow = { first: 0x02, last: 0x0D, moved: 0x76 };
const SpaceWithModifier = 0x3920;  // Space under Ctrl or Alt stays a space
const CtrlBreak = 0x0000;

const own = (table, key) => Object.prototype.hasOwnProperty.call(table, key);
const word = (scan, ch) => ((scan << 8) | ch) & 0xFFFF;
const isLetter = (ch) => /^[a-z]$/i.test(ch);

// The key word of a key event (code, key, shiftKey, ctrlKey, altKey and,
// where there, getModifierState), or null when a US PC keyboard gives none.
export function keyWord(e) {
  const code = e.code;
  const modifier = e.altKey ? 'alt' : e.ctrlKey ? 'ctrl' : e.shiftKey ? 'shift' : 'plain';
  if ((code === 'Pause' || code === 'Cancel') && e.ctrlKey) return CtrlBreak;
  const f = /^F([1-9]|1[0-2])$/.exec(code);
  if (f) {
    const n = Number(f[1]), [f1, f11] = FunctionRows[modifier];
    return word(n <= 10 ? f1 + n - 1 : f11 + n - 11, 0);
  }
  if (own(Special, code)) return Special[code][SpecialColumn[modifier]];
  if (own(Keypad, code)) {
    const [scan, ch] = Keypad[code];
    if (!/^[0-9.+\-*/]$/.test(e.key))
      return own(KeypadCursor, code) ? Special[KeypadCursor[code]][SpecialColumn.plain] : null;
    return word(scan, ch.charCodeAt(0));
  }
  if (!own(Layout, code)) return null;
  const [scan, plain, shifted] = Layout[code];
  if (e.altKey) {
    if (code === 'Space') return SpaceWithModifier;
    if (scan >= AltTopRow.first && scan <= AltTopRow.last) return word(scan + AltTopRow.moved, 0);
    return word(scan, 0);
  }
  if (e.ctrlKey) {
    const ch = e.shiftKey ? shifted : plain;
    if (isLetter(ch)) return word(scan, ch.toLowerCase().charCodeAt(0) - 96);
    if (code === 'Space') return SpaceWithModifier;
    if (own(CtrlCharacters, ch)) return CtrlCharacters[ch];
    return own(CtrlCharacters, plain) ? CtrlCharacters[plain] : null;
  }
  // Caps Lock makes letters capitals, as on the PC.
  let ch = e.shiftKey ? shifted : plain;
  if (isLetter(plain) && e.getModifierState && e.getModifierState('CapsLock'))
    ch = e.shiftKey ? plain : shifted;
  return word(scan, ch.charCodeAt(0));
}
