// Texts of the focus configuration that more than one screen shows (the settings page and
// the task's flow report).

const quoted = (name: string) => `“${name}”`;

export const focusTexts = {
  appAdded: (name: string, category: string) => `${quoted(name)} entrou nos apps de foco (${category})`,
  appRecategorised: (name: string, category: string) => `${quoted(name)} agora é ${category}, daqui em diante.`,
  applyToPast: 'Aplicar também às sessões anteriores',
  appliedToPast: 'Categoria aplicada também às sessões anteriores',
  appRemoved: (name: string) => `${quoted(name)} saiu dos apps de foco e volta para Outros`,
  confirmRemoveApp: (name: string) => `Tirar ${quoted(name)} dos apps de foco? O histórico gravado não muda.`,
  otherCategory: 'outra categoria',
  suggestionsHeading: 'Aparecem com frequência e ainda estão em "Outros" (últimos 30 dias):',
  suggestionMark: 'Adicionar aos apps de foco?',
  editorTitleEdit: 'Editar app de foco',
  editorTitleNew: 'Adicionar aos apps de foco',
  noPieceProgram: 'Sem programa',
} as const;
