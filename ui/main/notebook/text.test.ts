// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';

import { displayTitle, plainText, taskProgress } from './text';

describe('plainText', () => {
  it.each([
    ['', ''],
    ['<p>fim</p><p>início</p>', 'fim início'],
    [
      '<h2>Pauta</h2><ul><li>um</li><li>dois</li></ul><blockquote>citação</blockquote><pre>x</pre>y',
      'Pauta um dois citação x y',
    ],
    // Only the ends of blocks separate: an opening tag joins what comes before it.
    ['<DIV>a</DIV >b<H6>c</H6>d', 'a bc d'],
    ['linha<br>outra<br/>mais<br class="x">fim', 'linha outra mais fim'],
    ['<p>  muito \n\t espaço&nbsp;&nbsp;aqui </p>', 'muito espaço aqui'],
    ['<p>tudo<b>junto</b><i>mesmo</i></p>', 'tudojuntomesmo'],
    [
      '<p>Veja <span class="rt-file"><span class="rt-file-name">briefing.pdf</span><span class="rt-file-size">1,2 MB</span></span> e <span class="rt-pending">copiando…</span>isto</p>',
      'Veja briefing.pdf e isto',
    ],
    ['<p>a &lt;b&gt; &amp; c</p>', 'a <b> & c'],
  ])('%j → %j', (html, expected) => {
    expect(plainText(html)).toBe(expected);
  });
});

describe('taskProgress', () => {
  it.each([
    ['<p>tasks sem lista</p>', null],
    ['<ul><li>não é de tarefas</li></ul>', null],
    ['<ul class="tasks"></ul>', null],
    ['<ul class="tasks"><li class="done">a</li><li>b</li><li class="x done">c</li></ul>', { done: 2, total: 3 }],
    // Two lists count together; a plain list between them does not.
    [
      "<ul class='tasks big'><li class='done'>a</li></ul><ul><li>x</li></ul><ul class=\"tasks\"><li>b</li></ul>",
      { done: 1, total: 2 },
    ],
    // Classes that only contain the words are other classes.
    ['<ul class="tasks-old"><li>a</li></ul><ul data-class="tasks"><li>b</li></ul>', null],
    ['<ul class="tasks"><li class="undone">a</li><li class="done">b</li></ul>', { done: 1, total: 2 }],
    // A list runs to the first closing tag after it.
    ['<ul class="tasks"><li>a</li></ul><li class="done">solto</li>', { done: 0, total: 1 }],
  ])('%s', (html, expected) => {
    expect(taskProgress(html)).toEqual(expected);
  });
});

describe('displayTitle', () => {
  it.each([
    ['', 'Sem título'],
    ['  \n ', 'Sem título'],
    [' Ideias ', 'Ideias'],
  ])('%j → %j', (title, expected) => {
    expect(displayTitle({ title })).toBe(expected);
  });
});
