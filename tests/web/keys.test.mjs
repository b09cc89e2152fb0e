// The key table: browser key events (by key position, as a US keyboard
// lays them out) and the PC key words they must give.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { keyWord } from '../../web/keys.js';

// A keydown as a browser makes it; `caps` is Caps Lock's state.
function event(code, key, modifiers = '', caps = false) {
  return {
    code, key,
    shiftKey: modifiers.includes('shift'), ctrlKey: modifiers.includes('ctrl'),
    altKey: modifiers.includes('alt'),
    getModifierState: (name) => name === 'CapsLock' && caps,
  };
}

// name, code, key, modifiers, Caps Lock, key word (null: none at all)
const Cases = [
  ['a', 'KeyA', 'a', '', false, 0x1E61],
  ['Shift-A', 'KeyA', 'A', 'shift', false, 0x1E41],
  ['a with Caps Lock', 'KeyA', 'A', '', true, 0x1E41],
  ['Shift-a with Caps Lock', 'KeyA', 'a', 'shift', true, 0x1E61],
  ['1 with Caps Lock stays 1', 'Digit1', '1', '', true, 0x0231],
  ['Shift-2 is @', 'Digit2', '@', 'shift', false, 0x0340],
  ['a French keyboard\'s A key is a US Q', 'KeyQ', 'a', '', false, 0x1071],
  ['Space', 'Space', ' ', '', false, 0x3920],
  ['Shift-Space', 'Space', ' ', 'shift', false, 0x3920],
  ['Ctrl-Space', 'Space', ' ', 'ctrl', false, 0x3920],
  ['Alt-Space', 'Space', ' ', 'alt', false, 0x3920],
  ['Ctrl-C', 'KeyC', 'c', 'ctrl', false, 0x2E03],
  ['Ctrl-Shift-A', 'KeyA', 'A', 'ctrl shift', false, 0x1E01],
  ['Ctrl-[', 'BracketLeft', '[', 'ctrl', false, 0x1A1B],
  ['Ctrl-\\', 'Backslash', '\\', 'ctrl', false, 0x2B1C],
  ['Ctrl-]', 'BracketRight', ']', 'ctrl', false, 0x1B1D],
  ['Ctrl-2', 'Digit2', '2', 'ctrl', false, 0x0300],
  ['Ctrl-Shift-2 (@)', 'Digit2', '@', 'ctrl shift', false, 0x0300],
  ['Ctrl-6', 'Digit6', '6', 'ctrl', false, 0x071E],
  ['Ctrl-Shift-6 (^)', 'Digit6', '^', 'ctrl shift', false, 0x071E],
  ['Ctrl-minus', 'Minus', '-', 'ctrl', false, 0x0C1F],
  ['Ctrl-Shift-minus (_)', 'Minus', '_', 'ctrl shift', false, 0x0C1F],
  ['Ctrl-; gives nothing', 'Semicolon', ';', 'ctrl', false, null],
  ['Alt-X', 'KeyX', 'x', 'alt', false, 0x2D00],
  ['Ctrl-Alt-X is Alt-X', 'KeyX', 'x', 'ctrl alt', false, 0x2D00],
  ['Alt-1', 'Digit1', '1', 'alt', false, 0x7800],
  ['Alt-=', 'Equal', '=', 'alt', false, 0x8300],
  ['Alt-Q', 'KeyQ', 'q', 'alt', false, 0x1000],
  ['Enter', 'Enter', 'Enter', '', false, 0x1C0D],
  ['keypad Enter', 'NumpadEnter', 'Enter', '', false, 0x1C0D],
  ['Ctrl-Enter', 'Enter', 'Enter', 'ctrl', false, 0x1C0A],
  ['Alt-Enter', 'Enter', 'Enter', 'alt', false, 0x1C00],
  ['Esc', 'Escape', 'Escape', '', false, 0x011B],
  ['Alt-Esc', 'Escape', 'Escape', 'alt', false, 0x0100],
  ['Backspace', 'Backspace', 'Backspace', '', false, 0x0E08],
  ['Ctrl-Backspace', 'Backspace', 'Backspace', 'ctrl', false, 0x0E7F],
  ['Tab', 'Tab', 'Tab', '', false, 0x0F09],
  ['Shift-Tab', 'Tab', 'Tab', 'shift', false, 0x0F00],
  ['Ctrl-Tab gives nothing', 'Tab', 'Tab', 'ctrl', false, null],
  ['Alt-Tab', 'Tab', 'Tab', 'alt', false, 0xA500],
  ['F1', 'F1', 'F1', '', false, 0x3B00],
  ['F10', 'F10', 'F10', '', false, 0x4400],
  ['F11', 'F11', 'F11', '', false, 0x8500],
  ['F12', 'F12', 'F12', '', false, 0x8600],
  ['Shift-F1', 'F1', 'F1', 'shift', false, 0x5400],
  ['Shift-F12', 'F12', 'F12', 'shift', false, 0x8800],
  ['Ctrl-F1', 'F1', 'F1', 'ctrl', false, 0x5E00],
  ['Ctrl-F10', 'F10', 'F10', 'ctrl', false, 0x6700],
  ['Ctrl-F11', 'F11', 'F11', 'ctrl', false, 0x8900],
  ['Alt-F10', 'F10', 'F10', 'alt', false, 0x7100],
  ['Alt-F12', 'F12', 'F12', 'alt', false, 0x8C00],
  ['F13 gives nothing', 'F13', 'F13', '', false, null],
  ['Up', 'ArrowUp', 'ArrowUp', '', false, 0x4800],
  ['Shift-Up', 'ArrowUp', 'ArrowUp', 'shift', false, 0x4800],
  ['Ctrl-Up gives nothing', 'ArrowUp', 'ArrowUp', 'ctrl', false, null],
  ['Ctrl-Left', 'ArrowLeft', 'ArrowLeft', 'ctrl', false, 0x7300],
  ['Ctrl-Right', 'ArrowRight', 'ArrowRight', 'ctrl', false, 0x7400],
  ['Ctrl-Home', 'Home', 'Home', 'ctrl', false, 0x7700],
  ['Ctrl-End', 'End', 'End', 'ctrl', false, 0x7500],
  ['Ctrl-PageUp', 'PageUp', 'PageUp', 'ctrl', false, 0x8400],
  ['Ctrl-PageDown', 'PageDown', 'PageDown', 'ctrl', false, 0x7600],
  ['Delete', 'Delete', 'Delete', '', false, 0x5300],
  ['Ctrl-Break', 'Pause', 'Cancel', 'ctrl', false, 0x0000],
  ['Ctrl-Break as Cancel', 'Cancel', 'Cancel', 'ctrl', false, 0x0000],
  ['Pause alone gives nothing', 'Pause', 'Pause', '', false, null],
  ['keypad 5 with Num Lock', 'Numpad5', '5', '', false, 0x4C35],
  ['keypad * ', 'NumpadMultiply', '*', '', false, 0x372A],
  ['keypad /', 'NumpadDivide', '/', '', false, 0x352F],
  ['keypad 8 without Num Lock', 'Numpad8', 'ArrowUp', '', false, 0x4800],
  ['keypad 7 without Num Lock', 'Numpad7', 'Home', '', false, 0x4700],
  ['keypad . without Num Lock', 'NumpadDecimal', 'Delete', '', false, 0x5300],
  ['keypad 5 without Num Lock gives nothing', 'Numpad5', 'Clear', '', false, null],
  ['a key a US keyboard lacks', 'IntlBackslash', '<', '', false, null],
  ['Shift alone', 'ShiftLeft', 'Shift', 'shift', false, null],
  ['a code named like an object\'s own property', 'constructor', 'x', '', false, null],
  ['a code named like an object\'s own property, with Ctrl', 'toString', 'x', 'ctrl', false, null],
];

test('key events give the key words of a US PC keyboard', () => {
  for (const [name, code, key, modifiers, caps, expected] of Cases)
    assert.equal(keyWord(event(code, key, modifiers, caps)), expected, name);
});

test('an event without getModifierState is taken without Caps Lock', () => {
  assert.equal(keyWord({ code: 'KeyB', key: 'b', shiftKey: false, ctrlKey: false, altKey: false }),
               0x3062);
});
