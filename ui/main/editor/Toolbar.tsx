// The editor's toolbar: every button keeps the focus in the text; pressed states follow the
// caret.

import { useState, type ReactNode } from 'react';

import type { BlockStyle } from './dom';

export type ToolCommand =
  | 'bold'
  | 'italic'
  | 'underline'
  | 'strikeThrough'
  | 'bullets'
  | 'numbers'
  | 'tasks'
  | 'justifyLeft'
  | 'justifyCenter'
  | 'removeFormat'
  | 'undo'
  | 'redo';

export interface ToolState {
  bold: boolean;
  italic: boolean;
  underline: boolean;
  strikeThrough: boolean;
  numbers: boolean;
  bullets: boolean;
  tasks: boolean;
  justifyCenter: boolean;
  block: BlockStyle;
}

export const NO_STATE: ToolState = {
  bold: false,
  italic: false,
  underline: false,
  strikeThrough: false,
  numbers: false,
  bullets: false,
  tasks: false,
  justifyCenter: false,
  block: 'p',
};

export const BLOCK_STYLES: ReadonlyArray<{ value: BlockStyle; label: string }> = [
  { value: 'p', label: 'Texto' },
  { value: 'h1', label: 'Título 1' },
  { value: 'h2', label: 'Título 2' },
  { value: 'h3', label: 'Título 3' },
  { value: 'blockquote', label: 'Citação' },
  { value: 'pre', label: 'Código' },
];

export const TEXT_COLORS = ['#c92a2a', '#d9480f', '#2b8a3e', '#1971c2', '#7048e8', '#c2255c'];
export const HIGHLIGHTS = [
  'rgba(250,204,21,.45)',
  'rgba(74,222,128,.35)',
  'rgba(96,165,250,.35)',
  'rgba(244,114,182,.35)',
  'rgba(251,146,60,.4)',
];

export type SaveState = 'idle' | 'saving' | 'saved';

/** Keeps the focus (and the selection) in the text. */
const keepFocus = (e: { preventDefault(): void }) => e.preventDefault();

function Tool({
  label,
  pressed,
  onRun,
  children,
}: {
  label: string;
  pressed?: boolean;
  onRun(): void;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      className="rt-tool"
      aria-label={label}
      title={label}
      aria-pressed={pressed === undefined ? undefined : pressed}
      onMouseDown={keepFocus}
      onClick={onRun}
    >
      {children}
    </button>
  );
}

function ColorTool({
  label,
  colors,
  resetLabel,
  swatch,
  onPick,
}: {
  label: string;
  colors: readonly string[];
  resetLabel: string;
  swatch: ReactNode;
  onPick(color: string | null): void;
}) {
  const [open, setOpen] = useState(false);
  const pick = (c: string | null) => {
    setOpen(false);
    onPick(c);
  };
  return (
    <span className="rt-color">
      <button
        type="button"
        className="rt-tool"
        aria-label={label}
        title={label}
        aria-expanded={open}
        onMouseDown={keepFocus}
        onClick={() => setOpen(!open)}
      >
        {swatch}
      </button>
      {open && (
        <span className="rt-palette" role="menu" aria-label={label} onMouseDown={keepFocus}>
          {colors.map((c) => (
            <button
              key={c}
              type="button"
              role="menuitem"
              className="rt-swatch"
              aria-label={c}
              title={c}
              style={{ background: c }}
              onClick={() => pick(c)}
            />
          ))}
          <button type="button" role="menuitem" className="rt-swatch-reset" onClick={() => pick(null)}>
            {resetLabel}
          </button>
        </span>
      )}
    </span>
  );
}

const Icon = ({ d }: { d: string }) => (
  <svg width="16" height="16" viewBox="0 0 16 16" aria-hidden="true">
    <path d={d} fill="none" stroke="currentColor" strokeWidth="1.4" strokeLinecap="round" strokeLinejoin="round" />
  </svg>
);

export function Toolbar({
  state,
  onCommand,
  onBlock,
  onColor,
  onHighlight,
  onInsertFile,
  end,
  saveState,
}: {
  state: ToolState;
  onCommand(c: ToolCommand): void;
  onBlock(style: BlockStyle): void;
  onColor(color: string | null): void;
  onHighlight(color: string | null): void;
  /** Absent without an attachment folder: the button is not there. */
  onInsertFile?: () => void;
  end?: ReactNode;
  saveState: SaveState;
}) {
  return (
    <div className="rt-toolbar" role="toolbar" aria-label="Formatação">
      <select
        className="rt-block"
        aria-label="Estilo do parágrafo"
        title="Estilo do parágrafo"
        value={state.block}
        onChange={(e) => onBlock(e.target.value as BlockStyle)}
      >
        {BLOCK_STYLES.map((s) => (
          <option key={s.value} value={s.value}>
            {s.label}
          </option>
        ))}
      </select>
      <Tool label="Negrito (Ctrl+B)" pressed={state.bold} onRun={() => onCommand('bold')}>
        <b>B</b>
      </Tool>
      <Tool label="Itálico (Ctrl+I)" pressed={state.italic} onRun={() => onCommand('italic')}>
        <i>I</i>
      </Tool>
      <Tool label="Sublinhado (Ctrl+U)" pressed={state.underline} onRun={() => onCommand('underline')}>
        <u>U</u>
      </Tool>
      <Tool label="Tachado" pressed={state.strikeThrough} onRun={() => onCommand('strikeThrough')}>
        <s>S</s>
      </Tool>
      <ColorTool
        label="Cor do texto"
        colors={TEXT_COLORS}
        resetLabel="Cor padrão"
        swatch={<span className="rt-color-a">A</span>}
        onPick={onColor}
      />
      <ColorTool
        label="Marca-texto"
        colors={HIGHLIGHTS}
        resetLabel="Sem marca-texto"
        swatch={<span className="rt-color-mark">A</span>}
        onPick={onHighlight}
      />
      <span className="rt-sep" />
      <Tool label="Lista com marcadores" pressed={state.bullets} onRun={() => onCommand('bullets')}>
        <Icon d="M6 4h8M6 8h8M6 12h8M2.5 4h.01M2.5 8h.01M2.5 12h.01" />
      </Tool>
      <Tool label="Lista numerada" pressed={state.numbers} onRun={() => onCommand('numbers')}>
        <Icon d="M6.5 4h7.5M6.5 8h7.5M6.5 12h7.5M2 3l1-.5V6M2 10.5c.3-.6 1.8-.6 1.8.3 0 .7-1.8 1.4-1.8 2.2h1.9" />
      </Tool>
      <Tool label="Lista de tarefas" pressed={state.tasks} onRun={() => onCommand('tasks')}>
        <Icon d="M2 3.5h3v3H2zM2 9.5h3v3H2zM2.6 11l.8.8 1.4-1.6M7.5 5h6.5M7.5 11h6.5" />
      </Tool>
      <Tool label="Alinhar à esquerda" onRun={() => onCommand('justifyLeft')}>
        <Icon d="M2 3.5h12M2 6.5h8M2 9.5h12M2 12.5h8" />
      </Tool>
      <Tool label="Centralizar" pressed={state.justifyCenter} onRun={() => onCommand('justifyCenter')}>
        <Icon d="M2 3.5h12M4 6.5h8M2 9.5h12M4 12.5h8" />
      </Tool>
      <Tool label="Limpar formatação" onRun={() => onCommand('removeFormat')}>
        <Icon d="M3 3.5h8M7 3.5 5 12.5M10 9l4 4M14 9l-4 4" />
      </Tool>
      {onInsertFile && (
        <Tool label="Inserir imagem ou arquivo (ou arraste do Explorer)" onRun={onInsertFile}>
          <Icon d="M10.5 4.5 5.2 9.8a1.5 1.5 0 0 0 2.1 2.1l5.6-5.6a3 3 0 0 0-4.2-4.2L3.1 7.7a4.5 4.5 0 0 0 6.4 6.4l4-4" />
        </Tool>
      )}
      <span className="rt-sep" />
      <Tool label="Desfazer (Ctrl+Z)" onRun={() => onCommand('undo')}>
        <Icon d="M5 3 2 6l3 3M2.5 6H10a4 4 0 0 1 0 8H7" />
      </Tool>
      <Tool label="Refazer (Ctrl+Y)" onRun={() => onCommand('redo')}>
        <Icon d="m11 3 3 3-3 3M13.5 6H6a4 4 0 0 0 0 8h3" />
      </Tool>
      <span className="rt-toolbar-space" />
      {end}
      <span className="rt-save" aria-live="polite">
        {saveState === 'saving' && 'Salvando…'}
        {saveState === 'saved' && (
          <>
            <Icon d="m3 8.5 3 3 7-7" /> Salvo
          </>
        )}
      </span>
    </div>
  );
}
