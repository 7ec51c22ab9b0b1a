// The settings page's sections: their order and names, and what each says while empty.

import type { SettingsTab } from '../store/types';

export const SETTINGS_SECTIONS: ReadonlyArray<{ id: SettingsTab; label: string }> = [
  { id: 'general', label: 'Geral' },
  { id: 'appearance', label: 'Aparência' },
  { id: 'workflow', label: 'Tarefas' },
  { id: 'reminders', label: 'Lembretes' },
  { id: 'timer', label: 'Cronômetro' },
  { id: 'island', label: 'Ilha' },
  { id: 'meetings', label: 'Reuniões' },
  { id: 'sync', label: 'Sincronização' },
  { id: 'data', label: 'Dados' },
  { id: 'popups', label: 'Pop-ups' },
  { id: 'shortcuts', label: 'Atalhos' },
  { id: 'about', label: 'Sobre' },
];

/** The section to show for a request: the requested one when it exists, else "Geral". */
/** "section#anchor" asks for a place inside a section: the section and the element's id. */
export function settingsPlaceOf(requested: string | null | undefined): { tab: SettingsTab; anchor: string | null } {
  const [section, anchor] = (requested ?? '').split('#', 2);
  return { tab: settingsSectionOf(section), anchor: anchor || null };
}

export function settingsSectionOf(requested: string | null | undefined): SettingsTab {
  return SETTINGS_SECTIONS.find((s) => s.id === requested)?.id ?? 'general';
}

export const SECTION_PLANS: Partial<Record<SettingsTab, string>> = {
  general: 'Aqui vão ficar seu nome e a cidade da previsão do tempo.',
  appearance: 'Aqui vão ficar o tema, a cor de destaque, a fonte, o tamanho do texto e a densidade.',
  workflow:
    'Aqui vão ficar o fim do expediente, as colunas do quadro, os tipos de tarefa, as etiquetas e os programas.',
  timer: 'Aqui vão ficar o modo de contagem, o tempo até considerar você ausente e os apps de foco.',
  meetings: 'Aqui vão ficar o microfone, as fontes de áudio, o idioma e o modelo de transcrição das reuniões.',
  sync: 'Aqui vai ficar a sincronização entre seus computadores pelo Google Drive.',
  data: 'Aqui vão ficar as cópias de segurança dos seus dados e a restauração.',
  popups: 'Aqui você vai escolher quais avisos aparecem: as novidades da versão e o relatório ao concluir uma tarefa.',
  shortcuts: 'Aqui vai ficar a lista de atalhos do teclado.',
  about: 'Aqui vão ficar a versão do Nuvra, as novidades e as atualizações.',
};
