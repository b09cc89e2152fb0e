// The key table: browser key events of several layouts and the PC key
// words they must give (null: the key is left to the browser).
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { characterWord, keyWord, retype, takeKeys, takeTyping, typesText } from '../../web/keys.js';

// A keydown as a browser makes it; `states` are the modifier states it
// reports (AltGraph, CapsLock).
function event(code, key, modifiers = '', states = '') {
  return {
    code, key,
    shiftKey: modifiers.includes('shift'), ctrlKey: modifiers.includes('ctrl'),
    altKey: modifiers.includes('alt'), metaKey: modifiers.includes('meta'),
    isComposing: modifiers.includes('composing'),
    getModifierState: (name) => states.split(' ').includes(name),
  };
}

// name, code, key, modifiers, modifier states, key word
const Cases = [
  // Characters by what the key shows, on the US key that carries them.
  ['US a', 'KeyA', 'a', '', '', 0x1E61],
  ['US Shift-A', 'KeyA', 'A', 'shift', '', 0x1E41],
  ['a with Caps Lock (the browser makes it A)', 'KeyA', 'A', '', 'CapsLock', 0x1E41],
  ['Shift-2 is @', 'Digit2', '@', 'shift', '', 0x0340],
  ['French a on the US Q key', 'KeyQ', 'a', '', '', 0x1E61],
  ['French n', 'KeyN', 'n', '', '', 0x316E],
  ['French . is Shift with the US comma key', 'Comma', '.', 'shift', '', 0x342E],
  ['French , on the US M key', 'KeyM', ',', '', '', 0x332C],
  ['French 1 is Shift with the US 1 key', 'Digit1', '1', 'shift', '', 0x0231],
  ['French q on the US A key', 'KeyA', 'q', '', '', 0x1071],
  ['German z on the US Y key', 'KeyY', 'z', '', '', 0x2C7A],
  ['German y on the US Z key', 'KeyZ', 'y', '', '', 0x1579],
  ['German - on the US slash key', 'Slash', '-', '', '', 0x0C2D],
  ['Space', 'Space', ' ', '', '', 0x3920],
  ['Shift-Space', 'Space', ' ', 'shift', '', 0x3920],
  // AltGr: Linux says AltGraph only, Windows Ctrl and Alt as well.
  ['French AltGr-0 is @', 'Digit0', '@', '', 'AltGraph', 0x0340],
  ['French AltGr-0 with Ctrl and Alt reported', 'Digit0', '@', 'ctrl alt', 'AltGraph', 0x0340],
  ['German AltGr-Q is @', 'KeyQ', '@', 'ctrl alt', 'AltGraph', 0x0340],
  ['German AltGr-8 is [', 'Digit8', '[', '', 'AltGraph', 0x1A5B],
  ['German AltGr-E is the euro: no PC key', 'KeyE', '\u20ac', '', 'AltGraph', null],
  // Dead keys and compositions: nothing until the character comes.
  ['a dead circumflex', 'BracketLeft', 'Dead', '', '', null],
  ['the dead circumflex then Space gives ^', 'Space', '^', '', '', 0x075E],
  ['the dead circumflex then e gives e circumflex: no PC key', 'KeyE', '\u00ea', '', '', null],
  ['French e acute key: no PC key', 'Digit2', '\u00e9', '', '', null],
  ['a key of an input method\'s composition', 'KeyA', 'a', 'composing', '', null],
  ['an input method\'s Process key', 'KeyA', 'Process', '', '', null],
  ['an emoji', 'KeyA', '\u{1F600}', '', '', null],
  // Editing keys by their place.
  ['Enter', 'Enter', 'Enter', '', '', 0x1C0D],
  ['keypad Enter', 'NumpadEnter', 'Enter', '', '', 0x1C0D],
  ['Esc', 'Escape', 'Escape', '', '', 0x011B],
  ['Backspace', 'Backspace', 'Backspace', '', '', 0x0E08],
  ['Up', 'ArrowUp', 'ArrowUp', '', '', 0x4800],
  ['Shift-Left', 'ArrowLeft', 'ArrowLeft', 'shift', '', 0x4B00],
  ['Delete', 'Delete', 'Delete', '', '', 0x5300],
  ['PageDown', 'PageDown', 'PageDown', '', '', 0x5100],
  ['Enter from a touch keyboard that names no place', '', 'Enter', '', '', 0x1C0D],
  ['Backspace named Unidentified place', 'Unidentified', 'Backspace', '', '', 0x0E08],
  // The program's own function keys and Ctrl keys.
  ['F8, the Epson dump', 'F8', 'F8', '', '', 0x4200],
  ['F9, the IBM dump', 'F9', 'F9', '', '', 0x4300],
  ['F10, the laser dump', 'F10', 'F10', '', '', 0x4400],
  ['F12, the screenshot', 'F12', 'F12', '', '', 0x8600],
  ['Ctrl-C erases the line', 'KeyC', 'c', 'ctrl', '', 0x2E03],
  ['Ctrl-U erases the line', 'KeyU', 'u', 'ctrl', '', 0x1615],
  ['Ctrl-X erases the line', 'KeyX', 'x', 'ctrl', '', 0x2D18],
  ['French Ctrl-X', 'KeyX', 'x', 'ctrl', '', 0x2D18],
  ['Russian Ctrl-C: the US letter at that place', 'KeyC', '\u0441', 'ctrl', '', 0x2E03],
  ['Ctrl-Break', 'Pause', 'Cancel', 'ctrl', '', 0x0000],
  // The keypad: Num Lock on, and off.
  ['keypad 5 with Num Lock', 'Numpad5', '5', '', '', 0x4C35],
  ['keypad * ', 'NumpadMultiply', '*', '', '', 0x372A],
  ['German keypad decimal comma', 'NumpadDecimal', ',', '', '', 0x532C],
  ['keypad 8 without Num Lock', 'Numpad8', 'ArrowUp', '', '', 0x4800],
  ['keypad . without Num Lock', 'NumpadDecimal', 'Delete', '', '', 0x5300],
  ['keypad 5 without Num Lock', 'Numpad5', 'Clear', '', '', null],
  // The browser's own.
  ['Tab moves the focus on', 'Tab', 'Tab', '', '', null],
  ['Shift-Tab moves it back', 'Tab', 'Tab', 'shift', '', null],
  ['Ctrl-R reloads', 'KeyR', 'r', 'ctrl', '', null],
  ['French Ctrl-R', 'KeyR', 'r', 'ctrl', '', null],
  ['F5 reloads', 'F5', 'F5', '', '', null],
  ['Shift-F5 reloads too', 'F5', 'F5', 'shift', '', null],
  ['Ctrl-F finds', 'KeyF', 'f', 'ctrl', '', null],
  ['Ctrl-T opens a tab', 'KeyT', 't', 'ctrl', '', null],
  ['Ctrl-V pastes', 'KeyV', 'v', 'ctrl', '', null],
  ['French Ctrl-A (the US Q key) selects all', 'KeyQ', 'a', 'ctrl', '', null],
  ['Ctrl-Shift-C is the browser\'s inspector', 'KeyC', 'C', 'ctrl shift', '', null],
  ['Ctrl-PageDown switches tabs', 'PageDown', 'PageDown', 'ctrl', '', null],
  ['Ctrl-minus zooms out', 'Minus', '-', 'ctrl', '', null],
  ['Alt-Left goes back', 'ArrowLeft', 'ArrowLeft', 'alt', '', null],
  ['Alt-F opens the menu', 'KeyF', 'f', 'alt', '', null],
  ['Ctrl-Alt-X without AltGr', 'KeyX', 'x', 'ctrl alt', '', null],
  ['Meta-C copies on a Mac', 'KeyC', 'c', 'meta', '', null],
  ['F11 goes full screen', 'F11', 'F11', '', '', null],
  ['F1', 'F1', 'F1', '', '', null],
  ['Shift-F10', 'F10', 'F10', 'shift', '', null],
  ['Pause alone', 'Pause', 'Pause', '', '', null],
  ['Shift alone', 'ShiftLeft', 'Shift', 'shift', '', null],
  ['a code named like an object\'s own property', 'constructor', 'Unidentified', '', '', null],
  ['toString, with Ctrl', 'toString', 'Unidentified', 'ctrl', '', null],
];

test('key events of any layout give the key words of a PC keyboard, or are the browser\'s', () => {
  for (const [name, code, key, modifiers, states, expected] of Cases)
    assert.equal(keyWord(event(code, key, modifiers, states)), expected, name);
});

test('a Mac\'s Option key types characters, and its Ctrl is Ctrl', () => {
  const mac = { optionTypes: true };
  assert.equal(keyWord(event('KeyL', '@', 'alt'), mac), 0x0340, 'German Mac Option-L');
  assert.equal(keyWord(event('KeyE', 'Dead', 'alt'), mac), null, 'Option-E, a dead key');
  assert.equal(keyWord(event('KeyC', 'c', 'ctrl'), mac), 0x2E03, 'Ctrl-C');
  assert.equal(keyWord(event('KeyR', 'r', 'meta'), mac), null, 'Command-R reloads');
  assert.equal(keyWord(event('KeyL', '@', 'alt')), null, 'elsewhere Alt is a shortcut');
});

test('an event without getModifierState is taken without AltGr', () => {
  assert.equal(keyWord({ code: 'KeyB', key: 'b', shiftKey: false, ctrlKey: false, altKey: false }),
               0x3062);
  assert.equal(keyWord({ code: 'Digit0', key: '@', ctrlKey: true, altKey: true }), null);
});

test('every printable ASCII character has the US key that types it, nothing else has one', () => {
  for (let c = 0x20; c < 0x7f; ++c) {
    const w = characterWord(String.fromCharCode(c));
    assert.equal(w & 0xff, c, 'the character ' + c);
    assert.ok(w >> 8 > 0, 'a scan code for the character ' + c);
  }
  for (const ch of ['\t', '\x7f', '\x80', '\u00e9', '\u00fc', '\u2591', '', 'ab'])
    assert.equal(characterWord(ch), null, JSON.stringify(ch));
});

test('a text field gets the characters, the browser\'s and the program\'s keys do not', () => {
  const Field = [
    [event('KeyQ', 'a'), true], [event('Digit0', '@', 'ctrl alt', 'AltGraph'), true],
    [event('KeyC', 'c', 'ctrl'), false], [event('Enter', 'Enter'), false],
    [event('Backspace', 'Backspace'), false], [event('KeyC', 'c', 'meta'), false],
  ];
  for (const [e, expected] of Field) assert.equal(typesText(e), expected, e.code + ' ' + e.key);
});

test('a touch keyboard\'s text is typed as it changes, corrections with Backspace', () => {
  const a = 0x1E61, n = 0x316E, dot = 0x342E, Backspace = 0x0E08, t = 0x1474, h = 0x2368;
  const e = 0x1265;
  const Changes = [
    ['typed at once', '', 'anna.', [a, n, n, a, dot]],
    ['one more character', 'ann', 'anna', [a]],
    ['deleted at the end', 'anna', 'ann', [Backspace]],
    ['a word corrected', 'teh', 'the', [Backspace, Backspace, h, e]],
    ['a character without a PC key is neither typed nor taken back', 'a\u00e9', 'a', []],
    ['nor typed when it comes', 'a', 'a\u00e9n', [n]],
    ['nothing changed', 'an', 'an', []],
    ['emptied', 'at', '', [Backspace, Backspace]],
  ];
  for (const [name, before, after, words] of Changes)
    assert.deepEqual(retype(before, after), words, name);
  assert.deepEqual(retype('', 't'), [t]);
});

// A text field as a touch keyboard drives it: its value, and the events a
// browser fires at it.
class Field extends EventTarget {
  value = '';
  fire(type, properties = {}) {
    const e = Object.assign(new Event(type, { cancelable: true }), properties);
    this.dispatchEvent(e);
    return e.defaultPrevented;
  }
  // Text put in by the keyboard: beforeinput, the value, input.
  put(value, inputType, properties = {}) {
    if (this.fire('beforeinput', { inputType, ...properties })) return;
    this.value = value;
    this.fire('input', { inputType, ...properties });
  }
}

test('a touch keyboard\'s field types its words, compositions and the keys it lacks', () => {
  const a = 0x1E61, b = 0x3062, c = 0x2E63, Backspace = 0x0E08, Enter = 0x1C0D, Esc = 0x011B;
  const field = new Field(), sent = [];
  takeTyping(field, (w) => sent.push(w), {});
  const step = (what, act, words, value = '') => {
    sent.length = 0;
    act();
    assert.deepEqual(sent, words, what);
    assert.equal(field.value, value, what + ': what the field holds after');
  };
  step('text typed at once', () => field.put('ab', 'insertText', { data: 'ab' }), [a, b]);
  step('a composition begun', () => field.put('a', 'insertCompositionText',
                                              { data: 'a', isComposing: true }), [a], 'a');
  step('the composition goes on', () => field.put('ab', 'insertCompositionText',
                                                  { data: 'ab', isComposing: true }), [b], 'ab');
  step('and is corrected', () => field.put('ac', 'insertCompositionText',
                                           { data: 'ac', isComposing: true }),
       [Backspace, c], 'ac');
  step('and ends', () => field.fire('compositionend', { data: 'ac' }), []);
  step('Backspace in the empty field', () => field.put('', 'deleteContentBackward'), [Backspace]);
  step('a line break', () => field.put('\n', 'insertLineBreak'), [Enter]);
  step('Enter as a key', () => assert.ok(field.fire('keydown', { key: 'Enter', code: 'Enter' })),
       [Enter]);
  step('Esc as a key', () => field.fire('keydown', { key: 'Escape', code: 'Escape' }), [Esc]);
  step('a character key: its text comes as input',
       () => assert.ok(!field.fire('keydown', { key: 'a', code: 'KeyQ' })), []);
  step('Tab leaves the field', () => assert.ok(!field.fire('keydown', { key: 'Tab', code: 'Tab' })),
       []);
  step('a composition cut short by leaving the field', () => {
    field.put('b', 'insertCompositionText', { data: 'b', isComposing: true });
    field.fire('blur');
  }, [b]);
});

test('keys pressed on the screen are sent and kept from the browser, the browser\'s are not', () => {
  const screen = new EventTarget(), sent = [];
  takeKeys(screen, (w) => sent.push(w), {});
  const press = (properties) =>
    screen.dispatchEvent(Object.assign(new Event('keydown', { cancelable: true }), properties));
  assert.equal(press({ key: 'a', code: 'KeyQ' }), false, 'a French a is kept from the browser');
  assert.equal(press({ key: 'F5', code: 'F5' }), true, 'F5 is left to the browser');
  assert.equal(press({ key: 'r', code: 'KeyR', ctrlKey: true }), true, 'Ctrl-R too');
  assert.deepEqual(sent, [0x1E61]);
});
