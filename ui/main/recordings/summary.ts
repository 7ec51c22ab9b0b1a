// What a transcript becomes: readable timed blocks, the prompt that asks an assistant for a
// summary, text and subtitle files, and the way back: the tasks listed in the summary.

import type { TranscriptSegment } from '../../shared/bridge-names';

export interface Block {
  start: number;
  end: number;
  text: string;
}

export interface SummaryTask {
  title: string;
  owner: string | null;
  /** YYYY-MM-DD. */
  due: string | null;
}

const pad = (n: number, width = 2) => String(n).padStart(width, '0');

/** HH:MM:SS from whole seconds; hours grow past two digits when they must. */
export function clockTime(ms: number): string {
  const s = Math.max(0, Math.floor(ms / 1000));
  return `${pad(Math.floor(s / 3600))}:${pad(Math.floor((s % 3600) / 60))}:${pad(s % 60)}`;
}

/** HH:MM:SS,mmm for subtitles. */
export function subtitleTime(ms: number): string {
  const total = Math.max(0, Math.round(ms));
  return `${clockTime(total)},${pad(total % 1000, 3)}`;
}

const JOIN_GAP_MS = 2000;
const LONG_BLOCK_MS = 40_000;
// A full stop, "!", "?" or an ellipsis, maybe inside closing quotes or parentheses.
const SENTENCE_END = /(?:[.!?]|…)["”’')]*$/;

/**
 * Segments close together run into one block; a block that has grown long stops at the end
 * of a sentence, so each block reads as a paragraph.
 */
export function transcriptBlocks(segments: readonly TranscriptSegment[]): Block[] {
  const blocks: Block[] = [];
  for (const seg of segments) {
    const last = blocks[blocks.length - 1];
    if (
      last &&
      seg.start - last.end < JOIN_GAP_MS &&
      (last.end - last.start < LONG_BLOCK_MS || !SENTENCE_END.test(last.text))
    ) {
      last.text = `${last.text} ${seg.text}`.trim();
      last.end = seg.end;
    } else {
      blocks.push({ start: seg.start, end: seg.end, text: seg.text.trim() });
    }
  }
  return blocks;
}

export function transcriptText(blocks: readonly Block[]): string {
  return blocks.map((b) => `[${clockTime(b.start)}] ${b.text}`).join('\n');
}

const LONG_DATE_TIME = new Intl.DateTimeFormat('pt-BR', { dateStyle: 'long', timeStyle: 'short' });
export const longDateTime = (ms: number) => LONG_DATE_TIME.format(new Date(ms));

export const UNTITLED = 'Sem título';
export const shownTitle = (title: string) => title.trim() || UNTITLED;

export interface TranscriptSource {
  segments: readonly TranscriptSegment[];
  createdAt: number;
  /** The note's title as stored; blank reads "Sem título". */
  title: string;
}

/** What "Copiar para resumir no Claude" puts on the clipboard. */
export function summaryPrompt({ segments, createdAt, title }: TranscriptSource): string {
  const lines = [
    'Você vai resumir a transcrição de uma reunião (feita automaticamente, pode ter erros de reconhecimento; quem falou não está identificado).',
    '',
    `Reunião: ${shownTitle(title)}`,
    `Data: ${longDateTime(createdAt)}`,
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
    transcriptText(transcriptBlocks(segments)),
  ];
  return `${lines.join('\n')}\n`;
}

export function transcriptFile({ segments, createdAt, title }: TranscriptSource): string {
  return `${shownTitle(title)}\n${longDateTime(createdAt)}\n\n${transcriptText(transcriptBlocks(segments))}\n`;
}

/** Subtitles, one per segment as recognised; none shorter than half a second. */
export function srtFile(segments: readonly TranscriptSegment[]): string {
  const entries = segments.map(
    (s, i) =>
      `${i + 1}\n${subtitleTime(s.start)} --> ${subtitleTime(Math.max(s.end, s.start + 500))}\n${s.text.trim()}\n`,
  );
  return `${entries.join('\n')}\n`;
}

// Characters no file system of ours takes in a name.
// eslint-disable-next-line no-control-regex
const UNSAFE_NAME = /[<>:"/\\|?*\u0000-\u001f]/g;

export function exportName(title: string, createdAt: number, ext: 'txt' | 'srt'): string {
  const cleaned = shownTitle(title).replace(UNSAFE_NAME, '_').replace(/\.+$/, '').slice(0, 120);
  const d = new Date(createdAt);
  const day = `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
  return `${cleaned.trim() ? cleaned : 'Reunião'} - ${day}.${ext}`;
}

// ---- from a summary back to tasks

const SECTION_START =
  /^\s*(?:#{1,6}\s*|\*\*\s*)?(?:tarefas|a[çc][õo]es|pr[óo]ximos passos|itens de a[çc][ãa]o|encaminhamentos)/iu;
const HEADING = /^\s*#{1,6}\s+\S/;
const BOLD_LINE = /^\s*\*\*[^*]+\*\*:?\s*$/;
const CHECKBOX_LINE = /^\s*[-*+]\s*\[[ xX]?\]/;
const LIST_ITEM = /^\s*(?:[-*+•]|\d+[.)])\s+(?:\[[ xX]?\]\s*)?(.*)$/;
const PART_BREAK = /\s*[|•]\s*|\s*—\s*(?=respons|prazo)/iu;
const OWNER = /^(?:respons[áa]vel|quem)(?![\p{L}\d])\s*:?\s*(.*)$/iu;
const DUE = /^(?:prazo|data|até|ate)(?![\p{L}\d])\s*:?\s*(.*)$/iu;
const TRAILING_DEADLINE = /\s*\(\s*(?:até|ate|prazo)(?![\p{L}\d])\s*:?\s*([^()]*)\)\s*$/iu;

const NOTHING = new Set([
  'a definir',
  'indefinido',
  'indefinida',
  'não definido',
  'não definida',
  'nao definido',
  'nao definida',
  'sem prazo',
  '-',
  '—',
  'n/a',
  'na',
  'nenhum',
  'nenhuma',
]);

/** Empty, or only saying that nothing was decided. */
const saysNothing = (value: string) => NOTHING.has(value.trim().toLowerCase()) || !value.trim();

const cleanPart = (part: string) =>
  part
    .replace(/\*\*|__|`/g, '')
    .replace(/^[*_]+|[*_]+$/g, '')
    .trim();

function validDay(y: number, m: number, d: number): string | null {
  if (m < 1 || m > 12 || d < 1 || d > 31) return null;
  const date = new Date(y, m - 1, d);
  // 31/04 and 29/02 outside leap years are not days.
  if (date.getMonth() !== m - 1 || date.getDate() !== d) return null;
  return `${pad(y, 4)}-${pad(m)}-${pad(d)}`;
}

/** A due date in a value: YYYY-MM-DD at its start, or its first d/m or d/m/y; `today` is YYYY-MM-DD. */
export function readDueDate(value: string, today: string): string | null {
  const iso = /^\s*(\d{4})-(\d{2})-(\d{2})/.exec(value);
  if (iso) return validDay(Number(iso[1]), Number(iso[2]), Number(iso[3]));
  const dm = /(?<!\d)(\d{1,2})\/(\d{1,2})(?:\/(\d{2,4}))?(?!\d)/.exec(value);
  if (!dm) return null;
  const day = Number(dm[1]);
  const month = Number(dm[2]);
  if (dm[3]) {
    const year = Number(dm[3]);
    return validDay(dm[3].length === 2 ? year + 2000 : year, month, day);
  }
  const thisYear = Number(today.slice(0, 4));
  const candidate = validDay(thisYear, month, day);
  if (candidate && candidate >= today) return candidate;
  // Already past this year (or 29/02 of a common year): the next time it comes.
  return validDay(thisYear + 1, month, day);
}

function itemTask(content: string, today: string): SummaryTask | null {
  const parts = content.split(PART_BREAK).map(cleanPart);
  let title = parts[0] ?? '';
  let owner: string | null = null;
  let due: string | null = null;
  for (const part of parts.slice(1)) {
    const o = OWNER.exec(part);
    if (o) {
      owner = saysNothing(o[1]!) ? null : o[1]!.trim();
      continue;
    }
    const d = DUE.exec(part);
    if (d) due = saysNothing(d[1]!) ? null : readDueDate(d[1]!, today);
  }
  if (!due) {
    const trailing = TRAILING_DEADLINE.exec(title);
    const day = trailing ? readDueDate(trailing[1]!, today) : null;
    if (trailing && day) {
      due = day;
      title = title.slice(0, trailing.index);
    }
  }
  title = title
    .trim()
    .replace(/[.;:]$/, '')
    .trim();
  if (saysNothing(title)) return null;
  return { title, owner, due };
}

/** The tasks of an assistant's summary: its task section's items, else every checkbox item. */
export function parseSummaryTasks(text: string, today: string): SummaryTask[] {
  const lines = text.replace(/\r/g, '').split('\n');
  const start = lines.findIndex((l) => SECTION_START.test(l));
  let candidates: string[];
  if (start >= 0) {
    const rest = lines.slice(start + 1);
    const end = rest.findIndex((l) => HEADING.test(l) || BOLD_LINE.test(l));
    candidates = end >= 0 ? rest.slice(0, end) : rest;
  } else {
    candidates = lines.filter((l) => CHECKBOX_LINE.test(l));
  }
  const tasks: SummaryTask[] = [];
  for (const line of candidates) {
    const item = LIST_ITEM.exec(line);
    if (!item) continue;
    const task = itemTask(item[1]!, today);
    if (task) tasks.push(task);
  }
  return tasks;
}

const escapeHtml = (s: string) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

/** The note a created task carries: who owns it, and the meeting it came from. */
export function taskNoteHtml(owner: string | null, noteTitle: string): string {
  const who = owner ? `<p><b>Responsável:</b> ${escapeHtml(owner)}</p>` : '';
  return `${who}<p>Criada a partir da reunião “${escapeHtml(noteTitle)}”.</p>`;
}
