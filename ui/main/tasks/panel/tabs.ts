// The tabs of an open task, and the one chosen last, which the next task opens on.

import { create } from 'zustand';

export type PanelTab = 'details' | 'notes' | 'checklist' | 'comments' | 'attachments' | 'report' | 'history';

export const PANEL_TABS: ReadonlyArray<{ id: PanelTab; label: string }> = [
  { id: 'details', label: 'Detalhes' },
  { id: 'notes', label: 'Notas' },
  { id: 'checklist', label: 'Checklist' },
  { id: 'comments', label: 'Comentários' },
  { id: 'attachments', label: 'Anexos' },
  { id: 'report', label: 'Relatório' },
  { id: 'history', label: 'Histórico' },
];

/** Kept for the session only: a new start opens on "Detalhes". */
export const useLastTab = create<{ tab: PanelTab; choose(tab: PanelTab): void }>((set) => ({
  tab: 'details',
  choose: (tab) => set({ tab }),
}));
