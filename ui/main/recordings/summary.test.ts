import { describe, expect, it } from 'vitest';

import {
  clockTime,
  exportName,
  parseSummaryTasks,
  readDueDate,
  srtFile,
  subtitleTime,
  summaryPrompt,
  taskNoteHtml,
  transcriptBlocks,
  transcriptFile,
  transcriptText,
} from './summary';

const seg = (start: number, end: number, text: string) => ({ start, end, text });
const AT = new Date(2026, 10, 5, 14, 30).getTime();

describe('times', () => {
  it.each([
    [0, '00:00:00', '00:00:00,000'],
    [-500, '00:00:00', '00:00:00,000'],
    [1999.6, '00:00:01', '00:00:02,000'],
    [61_234, '00:01:01', '00:01:01,234'],
    [3_723_004, '01:02:03', '01:02:03,004'],
    [360_000_000, '100:00:00', '100:00:00,000'],
  ])('%d ms reads %s and %s', (ms, clock, subtitle) => {
    expect(clockTime(ms)).toBe(clock);
    expect(subtitleTime(ms)).toBe(subtitle);
  });
});

describe('transcript blocks', () => {
  it.each([
    ['segments under 2 s apart merge', [seg(0, 1000, ' Olá'), seg(2500, 3000, 'mundo ')], [[0, 3000, 'Olá mundo']]],
    [
      'a gap of exactly 2 s starts a block',
      [seg(0, 1000, 'Um.'), seg(3000, 4000, 'Dois.')],
      [
        [0, 1000, 'Um.'],
        [3000, 4000, 'Dois.'],
      ],
    ],
    [
      'a 40 s block ending a sentence stops',
      [seg(0, 40_000, 'Longo demais.'), seg(41_500, 42_000, 'Novo')],
      [
        [0, 40_000, 'Longo demais.'],
        [41_500, 42_000, 'Novo'],
      ],
    ],
    [
      'a 40 s block in mid-sentence goes on',
      [seg(0, 40_000, 'Longo demais e'), seg(41_500, 42_000, 'segue')],
      [[0, 42_000, 'Longo demais e segue']],
    ],
    [
      'a closing quote or parenthesis after the stop still ends the sentence',
      [
        seg(0, 40_000, 'Ele disse “fim.”'),
        seg(40_100, 41_000, 'A'),
        seg(41_100, 81_100, 'Viu (sim!)'),
        seg(81_200, 82_000, 'B'),
      ],
      [
        [0, 40_000, 'Ele disse “fim.”'],
        [40_100, 81_100, 'A Viu (sim!)'],
        [81_200, 82_000, 'B'],
      ],
    ],
    [
      'a short block merges even after a full stop',
      [seg(0, 5000, 'Curto.'), seg(5500, 6000, 'Mais')],
      [[0, 6000, 'Curto. Mais']],
    ],
  ])('%s', (_, segments, expected) => {
    expect(transcriptBlocks(segments).map((b) => [b.start, b.end, b.text])).toEqual(expected);
  });

  it('does not change the segments it reads', () => {
    const segments = [seg(0, 1000, 'a'), seg(1500, 2000, 'b')];
    transcriptBlocks(segments);
    expect(segments).toEqual([seg(0, 1000, 'a'), seg(1500, 2000, 'b')]);
  });
});

const SEGMENTS = [seg(0, 1200, ' Bom dia.'), seg(65_000, 65_100, 'Vamos ao orçamento. ')];

describe('the prompt and the exports', () => {
  it('builds the summary prompt line by line', () => {
    const lines = summaryPrompt({ segments: SEGMENTS, createdAt: AT, title: '  Kickoff ACME ' }).split('\n');
    expect(lines).toEqual([
      'Você vai resumir a transcrição de uma reunião (feita automaticamente, pode ter erros de reconhecimento; quem falou não está identificado).',
      '',
      'Reunião: Kickoff ACME',
      'Data: 5 de novembro de 2026 às 14:30',
      '',
      'Responda em português, em Markdown, com exatamente estas seções:',
      '',
      '## Resumo',
      'Um parágrafo curto com o que foi tratado.',
      '',
      '## Decisões',
      'Lista com as decisões tomadas. Se não houver, escreva "Nenhuma".',
      '',
      '## Tarefas',
      'Uma tarefa por linha, neste formato exato:',
      '- [ ] O que fazer | Responsável: nome (ou "a definir") | Prazo: DD/MM/AAAA (ou "sem prazo")',
      '',
      '## Pontos em aberto',
      'Lista com dúvidas e assuntos que ficaram sem definição.',
      '',
      'Transcrição (os números entre colchetes são o tempo da gravação):',
      '',
      '[00:00:00] Bom dia.',
      '[00:01:05] Vamos ao orçamento.',
      '',
    ]);
    expect(summaryPrompt({ segments: SEGMENTS, createdAt: AT, title: ' ' })).toContain('\nReunião: Sem título\n');
  });

  it('writes the text export', () => {
    expect(transcriptFile({ segments: SEGMENTS, createdAt: AT, title: '' })).toBe(
      'Sem título\n5 de novembro de 2026 às 14:30\n\n[00:00:00] Bom dia.\n[00:01:05] Vamos ao orçamento.\n',
    );
  });

  it('writes one subtitle per segment, none shorter than half a second', () => {
    expect(srtFile(SEGMENTS)).toBe(
      '1\n00:00:00,000 --> 00:00:01,200\nBom dia.\n\n2\n00:01:05,000 --> 00:01:05,500\nVamos ao orçamento.\n\n',
    );
    expect(transcriptText(transcriptBlocks([]))).toBe('');
  });

  it.each([
    ['Reunião: "ACME" <2026>?', 'txt', 'Reunião_ _ACME_ _2026__ - 2026-11-05.txt'],
    ['a/b\\c|d*e\u0007f', 'srt', 'a_b_c_d_e_f - 2026-11-05.srt'],
    ['Pauta...', 'txt', 'Pauta - 2026-11-05.txt'],
    ['...', 'txt', 'Reunião - 2026-11-05.txt'],
    ['', 'txt', 'Sem título - 2026-11-05.txt'],
    ['x'.repeat(130), 'srt', `${'x'.repeat(120)} - 2026-11-05.srt`],
  ] as const)('names the file for %j', (title, ext, expected) => {
    expect(exportName(title, AT, ext)).toBe(expected);
  });
});

const TODAY = '2026-11-05';

describe('reading a due date', () => {
  it.each([
    ['2026-12-01 de manhã', '2026-12-01'],
    ['10/12', '2026-12-10'],
    ['05/11', '2026-11-05'],
    ['04/11', '2027-11-04'],
    ['1/2/27', '2027-02-01'],
    ['sexta, 3/1/2028', '2028-01-03'],
    ['32/01', null],
    ['10/13', null],
    ['31/04/2027', null],
    ['amanhã', null],
    ['', null],
  ])('%j gives %s', (value, expected) => {
    expect(readDueDate(value, TODAY)).toBe(expected);
  });
});

describe('tasks from a summary', () => {
  const parse = (text: string) => parseSummaryTasks(text, TODAY);

  it('takes the task section of a summary, with owners and due dates', () => {
    const summary = [
      '## Resumo',
      '- [ ] Isto não é tarefa | Responsável: Ninguém',
      '',
      '## Tarefas',
      '- [ ] Enviar a proposta | Responsável: Ana | Prazo: 05/11/2026',
      '- [x] **Revisar o contrato** | Responsável: a definir | Prazo: sem prazo.',
      '* [] `Agendar` visita • Quem: Bruno • Data: 2027-01-15',
      'Texto solto no meio',
      '2. Ligar para o cliente — responsável: Carla',
      '- -',
      '## Pontos em aberto',
      '- [ ] Também não',
    ].join('\r\n');
    expect(parse(summary)).toEqual([
      { title: 'Enviar a proposta', owner: 'Ana', due: '2026-11-05' },
      { title: 'Revisar o contrato', owner: null, due: null },
      { title: 'Agendar visita', owner: 'Bruno', due: '2027-01-15' },
      { title: 'Ligar para o cliente', owner: 'Carla', due: null },
    ]);
  });

  it.each([
    [
      '### Próximos passos\n1) Revisar contrato — prazo: 10/12',
      [{ title: 'Revisar contrato', owner: null, due: '2026-12-10' }],
    ],
    ['**Ações:**\n- Pagar boleto\n**Outros**\n- Fora', [{ title: 'Pagar boleto', owner: null, due: null }]],
    ['# ENCAMINHAMENTOS\n+ Mandar ata;', [{ title: 'Mandar ata', owner: null, due: null }]],
    ['## Itens de acao\n• Revisar layout', [{ title: 'Revisar layout', owner: null, due: null }]],
    ['- [ ] Enviar orçamento (até 15/01)', [{ title: 'Enviar orçamento', owner: null, due: '2027-01-15' }]],
    ['- [ ] Enviar orçamento (até amanhã)', [{ title: 'Enviar orçamento (até amanhã)', owner: null, due: null }]],
    [
      '- [ ] Fechar escopo (prazo: 20/11) | Prazo: 01/12',
      [{ title: 'Fechar escopo (prazo: 20/11)', owner: null, due: '2026-12-01' }],
    ],
    ['- [ ] Fechar escopo (Prazo 20/11)', [{ title: 'Fechar escopo', owner: null, due: '2026-11-20' }]],
    ['- [ ] Definir tom | Responsável: n/a | Prazo: —', [{ title: 'Definir tom', owner: null, due: null }]],
    ['- [ ] a definir\n- [ ] —\n- [ ] :', []],
    ['Sem cabeçalho:\n- Item comum\n* [X] Marcado\n1. Numerado', [{ title: 'Marcado', owner: null, due: null }]],
    ['', []],
  ])('reads %j', (text, expected) => {
    expect(parse(text)).toEqual(expected);
  });

  it('escapes the owner and the note title in the task note', () => {
    expect(taskNoteHtml('Ana <PM> & co', 'R&D "A"')).toBe(
      '<p><b>Responsável:</b> Ana &lt;PM&gt; &amp; co</p><p>Criada a partir da reunião “R&amp;D "A"”.</p>',
    );
    expect(taskNoteHtml(null, 'Kickoff')).toBe('<p>Criada a partir da reunião “Kickoff”.</p>');
  });
});
