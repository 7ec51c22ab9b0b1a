// Settings › "Tarefas": the texts more than one place reads (the section and its tests).

export const DEADLINE_TITLE = 'Prazo';
export const DEADLINE_HINT = 'O prazo pode ter horário. Sem horário, vale o fim do dia abaixo.';
export const END_OF_DAY_LABEL = 'Fim do dia';
export const END_OF_DAY_HINT = 'Tarefa sem horário fica atrasada a partir deste horário, e os lembretes contam dele.';
export const invalidTimeText = (typed: string) =>
  (typed ? `“${typed}” não é um horário.` : 'Falta o horário.') +
  ' Use HH:MM, de 00:00 a 23:59; o fim do dia continua o mesmo.';
