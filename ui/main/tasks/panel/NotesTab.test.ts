import { describe, expect, it } from 'vitest';

import { noteHasContent } from './NotesTab';

describe('whether a task’s note shows anything (the dot on "Notas")', () => {
  it.each([
    ['', false],
    ['<p><br></p>', false],
    ['<p>&nbsp; </p><p></p>', false],
    ['<p>a</p>', true],
    ['texto solto', true],
    ['<p><b>x</b></p>', true],
    ['<p>&amp;</p>', true],
    ['<ul class="tasks"><li><br></li></ul>', true],
    ['<figure class="rt-img" data-file="tasks/t/a.png"><img></figure><p><br></p>', true],
    ['<p><span class="rt-file" data-file="tasks/t/a.pdf"></span></p>', true],
  ])('%j → %s', (html, shows) => {
    expect(noteHasContent(html)).toBe(shows);
  });
});
