// Every keyboard shortcut of the main window and the island, in the order the list shows
// them. Texts that name a key read it from here (`shortcutLabel`), never spell it again.

export type ShortcutGroup = 'general' | 'tasks' | 'notes' | 'editor' | 'todos' | 'calendar' | 'island';

/** Where the key is live: anywhere in the main window, on one page or panel of it, or in the island. */
export type ShortcutScope = 'window' | 'page' | 'island';

export interface Shortcut {
  id: string;
  /** Alternatives; each one a key text such as "Ctrl+Shift+K", "Espaço" or "↑". */
  keys: readonly string[];
  action: string;
  group: ShortcutGroup;
  scope: ShortcutScope;
  where?: string;
  /** Only documents a key that its own page handles and tests in its own way. */
  displayOnly: boolean;
}

export const SHORTCUT_GROUPS: ReadonlyArray<{ id: ShortcutGroup; label: string }> = [
  { id: 'general', label: 'Geral' },
  { id: 'tasks', label: 'Tarefas' },
  { id: 'notes', label: 'Notas' },
  { id: 'editor', label: 'Editor de texto' },
  { id: 'todos', label: 'To-dos' },
  { id: 'calendar', label: 'Calendário' },
  { id: 'island', label: 'Ilha' },
];

type Row = [id: string, keys: string | string[], action: string, where?: string];

/** Rows of one group, all with the same scope and display flag unless listed as matched. */
function rows(group: ShortcutGroup, scope: ShortcutScope, matched: readonly string[], list: Row[]): Shortcut[] {
  return list.map(([id, keys, action, where]) => ({
    id,
    keys: typeof keys === 'string' ? [keys] : keys,
    action,
    group,
    scope,
    ...(where ? { where } : {}),
    displayOnly: !matched.includes(id),
  }));
}

export const SHORTCUTS: readonly Shortcut[] = [
  ...rows(
    'general',
    'window',
    ['app.palette', 'app.shortcuts', 'app.settings', 'app.undo'],
    [
      ['app.palette', 'Ctrl+K', 'Abrir a paleta de comandos (buscar e criar)'],
      ['app.shortcuts', 'Ctrl+/', 'Ver os atalhos'],
      ['app.settings', 'Ctrl+,', 'Abrir as Configurações'],
      ['app.undo', 'Ctrl+Z', 'Desfazer o último movimento', 'enquanto o aviso com Desfazer estiver na tela'],
    ],
  ),
  ...rows(
    'general',
    'page',
    [],
    [
      ['palette.move', ['↑', '↓'], 'Escolher um resultado', 'na paleta'],
      ['palette.open', 'Enter', 'Abrir o resultado escolhido', 'na paleta'],
      ['palette.createTask', 'Ctrl+Enter', 'Criar tarefa com o texto digitado', 'na paleta'],
      ['palette.clear', 'Esc', 'Limpar a busca (vazia, fecha)', 'na paleta'],
      ['text.cut', 'Ctrl+X', 'Recortar', 'em campos de texto'],
      ['text.copy', 'Ctrl+C', 'Copiar', 'em campos de texto'],
      ['text.paste', 'Ctrl+V', 'Colar', 'em campos de texto'],
      ['text.selectAll', 'Ctrl+A', 'Selecionar tudo', 'em campos de texto'],
    ],
  ),
  ...rows(
    'tasks',
    'page',
    [],
    [
      ['tasks.open', 'Enter', 'Abrir a tarefa selecionada', 'no Kanban'],
      ['tasks.grab', 'Espaço', 'Pegar e soltar o cartão para mover com as setas', 'no Kanban'],
      ['tasks.create', 'Ctrl+Enter', 'Criar a tarefa', 'em Nova tarefa'],
      ['tasks.comment', 'Ctrl+Enter', 'Enviar ou salvar o comentário', 'na caixa de comentário'],
      ['tasks.pasteLink', 'Ctrl+V', 'Colar um endereço adiciona o link', 'na aba Anexos'],
    ],
  ),
  ...rows(
    'notes',
    'page',
    ['notes.new', 'notes.delete'],
    [
      ['notes.new', 'Ctrl+T', 'Nova nota'],
      ['notes.delete', 'Del', 'Excluir a nota selecionada (com Desfazer)', 'fora do texto da nota'],
      ['notes.open', 'Enter', 'Abrir a nota selecionada', 'na lista'],
      ['notes.grab', 'Espaço', 'Pegar e soltar a nota para reordenar com as setas', 'na lista, em Ordem manual'],
      ['notes.titleToBody', 'Enter', 'Ir do título para o texto', 'no título da nota'],
    ],
  ),
  ...rows(
    'editor',
    'page',
    [],
    [
      ['editor.bold', 'Ctrl+B', 'Negrito'],
      ['editor.italic', 'Ctrl+I', 'Itálico'],
      ['editor.underline', 'Ctrl+U', 'Sublinhado'],
      ['editor.undo', 'Ctrl+Z', 'Desfazer (logo após colar um link, volta ao link puro)'],
      ['editor.redo', 'Ctrl+Y', 'Refazer'],
      ['editor.openLink', 'Ctrl+clique', 'Abrir o link'],
      ['editor.paste', 'Ctrl+V', 'Colar imagem ou link (link vira chip)'],
    ],
  ),
  ...rows(
    'todos',
    'page',
    ['todos.new', 'todos.toggle', 'todos.edit', 'todos.delete', 'todos.move'],
    [
      ['todos.new', 'Ctrl+T', 'Novo to-do (vai para o campo do topo)'],
      ['todos.create', 'Enter', 'Criar o to-do digitado', 'no campo do topo'],
      ['todos.toggle', 'Espaço', 'Concluir ou reabrir o to-do selecionado', 'na lista'],
      ['todos.edit', 'F2', 'Editar o texto do to-do selecionado (ou clique duplo)', 'na lista'],
      ['todos.delete', 'Del', 'Excluir o to-do selecionado (com Desfazer)', 'na lista'],
      ['todos.move', ['Ctrl+↑', 'Ctrl+↓'], 'Mover o to-do selecionado para cima ou para baixo', 'na lista'],
    ],
  ),
  ...rows(
    'calendar',
    'page',
    [
      'calendar.new',
      'calendar.today',
      'calendar.prev',
      'calendar.next',
      'calendar.month',
      'calendar.week',
      'calendar.day',
    ],
    [
      ['calendar.new', 'N', 'Novo evento (no dia aberto ou hoje)'],
      ['calendar.today', 'T', 'Ir para hoje'],
      ['calendar.prev', '←', 'Mês, semana ou dia anterior'],
      ['calendar.next', '→', 'Próximo mês, semana ou dia'],
      ['calendar.month', 'M', 'Visão Mês'],
      ['calendar.week', 'S', 'Visão Semana'],
      ['calendar.day', 'D', 'Visão Dia'],
      ['calendar.save', 'Ctrl+Enter', 'Salvar o evento', 'na janela do evento'],
      [
        'calendar.drag',
        'Arrastar',
        'Mover para outro dia ou horário; a borda de baixo muda a duração',
        'na Semana e no Dia',
      ],
    ],
  ),
  ...rows('island', 'island', [], [['island.close', 'Esc', 'Fechar o menu aberto da ilha']]),
];

const byId = new Map(SHORTCUTS.map((s) => [s.id, s]));

export function findShortcut(id: string): Shortcut | undefined {
  return byId.get(id);
}

export function groupLabel(group: ShortcutGroup): string {
  return SHORTCUT_GROUPS.find((g) => g.id === group)!.label;
}
