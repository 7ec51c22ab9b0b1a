// What the reports page says: section names, column heads, empty texts and the number formats
// of its tables.

import { durationShort, longDate as longDateOf, WEEKDAY_NAMES } from '../../shared/format';

export const reportTexts = {
  page: 'Relatórios',
  allClients: 'Todos os clientes',
  clientLabel: 'Cliente',
  periodLabel: 'Período',
  noCompleted: 'Nenhuma tarefa concluída neste período.',
  noTime: 'Sem tempo registrado neste período.',
  noFlow: 'Nada registrado. O fluxo de janelas é anotado enquanto o cronômetro roda.',
  fewData: 'poucos dados',
  fewDataTip: 'A comparação aparece com 3 tarefas ou mais',
  pdf: 'PDF desta tela',
  failed: 'Não foi possível calcular os relatórios: ',
} as const;

export const EMPTY_VALUE = '—';

/** A duration as every report shows it; "—" when there is none. */
export const duration = (ms: number | null | undefined): string =>
  ms === null || ms === undefined || !Number.isFinite(ms) ? EMPTY_VALUE : durationShort(ms);

const ONE_DECIMAL = new Intl.NumberFormat('pt-BR', { minimumFractionDigits: 1, maximumFractionDigits: 1 });

/** "0,5", "2,0". */
export const oneDecimal = (n: number): string => ONE_DECIMAL.format(n);

/** Mean lead time: "0,5 dia", "3,2 dias". */
export function leadDays(ms: number): string {
  const days = ms / 86_400_000;
  return `${oneDecimal(days)} ${days < 2 ? 'dia' : 'dias'}`;
}

/** "1 sessão", "4 sessões". */
export const sessionsText = (n: number): string => `${n} ${n === 1 ? 'sessão' : 'sessões'}`;

export const WEEKDAY_SHORT = ['seg', 'ter', 'qua', 'qui', 'sex', 'sáb', 'dom'] as const;
/** "terça-feira, 15 de dezembro de 2026". */
export const longDate = (ms: number): string => longDateOf(ms, true);

export { WEEKDAY_NAMES };

/** "05/03": the day a week starts on, under its bar. */
export function dayMonthShort(ms: number): string {
  const d = new Date(ms);
  return `${String(d.getDate()).padStart(2, '0')}/${String(d.getMonth() + 1).padStart(2, '0')}`;
}
