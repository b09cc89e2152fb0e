// The key words of a PC keyboard (scan code in the high byte, the character
// in the low byte, as INT 16h 00h returns them), made from the browser's
// key events with the terminal host's rules:
// - a character comes from what the key shows (KeyboardEvent.key), so any
//   layout types what is printed on its keys, and it gets the scan code of
//   the US key that carries it, as a character from a terminal does;
//   characters outside printable ASCII are dropped, since the program's
//   line input keeps only seven bits of a character (n with tilde would
//   type $);
// - editing, cursor and function keys come from their place
//   (KeyboardEvent.code), whatever the layout calls them.
// The page takes only the keys the program has a use for; the rest (Tab,
// the browser's shortcuts with Ctrl, Alt or Meta, the function keys the
// program never reads) are left to the browser: keyWord gives null.
// takeKeys and takeTyping send the words of an element's key events and of
// a touch keyboard's text field.

// The US layout: scan code, character, with Shift.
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

// Each printable ASCII character: the scan code of the US key with it.
const ScanOfCharacter = new Map();
for (const [scan, plain, shifted] of Object.values(Layout)) {
  ScanOfCharacter.set(plain, scan);
  ScanOfCharacter.set(shifted, scan);
}

// Keys that are no characters: plain, with Shift.  Tab is missing on
// purpose: it moves the focus on.
const Editing = {
  Enter: [0x1C0D, 0x1C0D], NumpadEnter: [0x1C0D, 0x1C0D],
  Escape: [0x011B, 0x011B], Backspace: [0x0E08, 0x0E08],
  ArrowUp: [0x4800, 0x4800], ArrowDown: [0x5000, 0x5000],
  ArrowLeft: [0x4B00, 0x4B00], ArrowRight: [0x4D00, 0x4D00],
  Home: [0x4700, 0x4700], End: [0x4F00, 0x4F00],
  PageUp: [0x4900, 0x4900], PageDown: [0x5100, 0x5100],
  Insert: [0x5200, 0x5200], Delete: [0x5300, 0x5300],
};

// The function keys the program reads, unmodified: the chart dump keys
// F8, F9 and F10, and F12, the screenshot.  The others stay the browser's
// (F5 reloads, F11 goes full screen); the key row has them all.
const FunctionKeys = { F8: 0x4200, F9: 0x4300, F10: 0x4400, F12: 0x8600 };

// Ctrl with a letter: the line input erases its line on Ctrl-C, Ctrl-U and
// Ctrl-X; every other Ctrl shortcut is the browser's.
const ProgramCtrlLetters = new Set(['c', 'u', 'x']);
const CtrlBreak = 0x0000;

// The keypad with Num Lock: scan codes; without Num Lock its keys are the
// cursor keys they are marked with.
const Keypad = {
  Numpad7: 0x47, Numpad8: 0x48, Numpad9: 0x49, NumpadSubtract: 0x4A,
  Numpad4: 0x4B, Numpad5: 0x4C, Numpad6: 0x4D, NumpadAdd: 0x4E,
  Numpad1: 0x4F, Numpad2: 0x50, Numpad3: 0x51, Numpad0: 0x52,
  NumpadDecimal: 0x53, NumpadMultiply: 0x37, NumpadDivide: 0x35,
};
const KeypadCursor = {
  Numpad7: 'Home', Numpad8: 'ArrowUp', Numpad9: 'PageUp', Numpad4: 'ArrowLeft',
  Numpad6: 'ArrowRight', Numpad1: 'End', Numpad2: 'ArrowDown', Numpad3: 'PageDown',
  Numpad0: 'Insert', NumpadDecimal: 'Delete',
};

const own = (table, key) => Object.prototype.hasOwnProperty.call(table, key);
const word = (scan, ch) => ((scan << 8) | ch) & 0xFFFF;
const isPrintableAscii = (ch) => ch.length === 1 && ch >= ' ' && ch <= '~';
// A character, not a key's name ("Enter", "Dead", "Unidentified"): one
// code point.
const isCharacter = (key) => typeof key === 'string' && key.length > 0 &&
                             [...key].length === 1;

// The key word of a character typed (from a key, or from a touch
// keyboard's text), or null when a PC keyboard does not type it.
export function characterWord(ch) {
  if (!isPrintableAscii(ch)) return null;
  return word(ScanOfCharacter.get(ch), ch.charCodeAt(0));
}

// The letter of a Ctrl shortcut: the layout's own letter, or where that is
// no Latin letter (a Cyrillic layout, say) the US letter at that place.
function ctrlLetter(e) {
  if (isCharacter(e.key) && /^[a-z]$/i.test(e.key)) return e.key.toLowerCase();
  if (own(Layout, e.code) && /^Key[A-Z]$/.test(e.code)) return Layout[e.code][1];
  return null;
}

// AltGr held (which some systems also report as Ctrl with Alt).
function hasAltGraph(e) {
  return typeof e.getModifierState === 'function' && e.getModifierState('AltGraph');
}

// The name of a key that is no character: its place, or for events that
// do not say their place (some touch keyboards) the key's name.
function placeOf(e) {
  return e.code && e.code !== 'Unidentified' ? e.code : e.key;
}

// The key word of a key event (key, code, shiftKey, ctrlKey, altKey,
// metaKey, isComposing and, where there, getModifierState), or null when
// the page leaves the key to the browser.  `optionTypes`: Alt is a Mac's
// Option key, which types characters (its shortcuts are on Command).
export function keyWord(e, { optionTypes = false } = {}) {
  // A key that starts or goes on with a composition (a dead key, an input
  // method) types nothing yet: the character comes with a later event.
  if (e.isComposing || e.key === 'Dead' || e.key === 'Process' || e.keyCode === 229) return null;
  if (e.metaKey) return null;
  const place = placeOf(e);
  if ((place === 'Pause' || place === 'Cancel') && e.ctrlKey) return CtrlBreak;
  // AltGr types the character the key shows.
  const altGraph = hasAltGraph(e) || (optionTypes && e.altKey && !e.ctrlKey);
  if ((e.ctrlKey || e.altKey) && !altGraph) {
    if (!e.ctrlKey || e.altKey || e.shiftKey) return null;
    const letter = ctrlLetter(e);
    if (letter === null || !ProgramCtrlLetters.has(letter)) return null;
    return word(ScanOfCharacter.get(letter), letter.charCodeAt(0) - 0x60);
  }
  if (own(FunctionKeys, place)) return e.shiftKey ? null : FunctionKeys[place];
  if (own(Editing, place)) return Editing[place][e.shiftKey ? 1 : 0];
  if (own(Keypad, place)) {
    if (isCharacter(e.key))
      return isPrintableAscii(e.key) ? word(Keypad[place], e.key.charCodeAt(0)) : null;
    return own(KeypadCursor, place) ? Editing[KeypadCursor[place]][0] : null;
  }
  return isCharacter(e.key) ? characterWord(e.key) : null;
}

// Whether a key event types its character into a text field (the field's
// input events then bring it) rather than being a key of its own.
export function typesText(e) {
  return isCharacter(e.key) && !e.metaKey && (hasAltGraph(e) || (!e.ctrlKey && !e.altKey));
}

// The key words that make what the program has been typed (`before`) into
// what a text field holds now (`after`): a Backspace for each character
// typed past the part they share (an Enter cannot be taken back, so a
// field is emptied after one), then the new characters.  Touch
// keyboards compose words and correct them in place, so the field's text
// is followed as a whole rather than event by event.  A character that
// gave no key word was never typed, so it takes no Backspace back.
export function retype(before, after) {
  const old = [...before], now = [...after];
  let same = 0;
  while (same < old.length && same < now.length && old[same] === now[same]) ++same;
  const words = [];
  for (const ch of old.slice(same).reverse())
    if (characterWord(ch) !== null) words.push(Editing.Backspace[0]);
  for (const ch of now.slice(same)) {
    const w = ch === '\n' ? Editing.Enter[0] : characterWord(ch);
    if (w !== null) words.push(w);
  }
  return words;
}

// Sends (with `send`) the key words of the keys pressed while `element`
// has the focus; the keys keyWord leaves alone stay the browser's.
export function takeKeys(element, send, platform) {
  element.addEventListener('keydown', (e) => {
    const w = keyWord(e, platform);
    if (w === null) return;
    e.preventDefault();
    send(w);
  });
}

// Sends the key words of what a touch keyboard types into the text field
// `field`: its text is followed as it changes (the keyboard composes and
// corrects words in place) and emptied once settled.  Keys that are no
// text (Enter, Esc, the arrows, a Backspace in an empty field) come as
// key events.
export function takeTyping(field, send, platform) {
  let typed = '';
  const take = (settled) => {
    for (const w of retype(typed, field.value)) send(w);
    typed = field.value;
    if (settled) {
      field.value = '';
      typed = '';
    }
  };
  field.addEventListener('input', (e) => take(!e.isComposing));
  field.addEventListener('compositionend', () => take(true));
  field.addEventListener('blur', () => take(true));
  // In an empty field a Backspace has nothing to delete and a line break
  // nowhere to go, so no input event would follow: they are keys here.
  field.addEventListener('beforeinput', (e) => {
    if (e.isComposing || field.value !== '') return;
    let w = null;
    if (e.inputType === 'deleteContentBackward') w = Editing.Backspace[0];
    if (e.inputType === 'insertLineBreak' || e.inputType === 'insertParagraph') w = Editing.Enter[0];
    if (w === null) return;
    e.preventDefault();
    send(w);
  });
  field.addEventListener('keydown', (e) => {
    if (e.isComposing || e.keyCode === 229 || typesText(e)) return;
    if (e.key === 'Backspace' && field.value !== '') return;
    const w = keyWord(e, platform);
    if (w === null) return;
    e.preventDefault();
    take(true);
    send(w);
  });
}
