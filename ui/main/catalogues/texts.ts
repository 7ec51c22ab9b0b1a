// The catalogue pages' own texts.

export const CLIENTS_SUBTITLE = 'Empresas e pessoas para quem você trabalha. A cor aparece nos cards e na ilha.';
export const NO_CLIENTS = 'Nenhum cliente ainda.';
export const NO_OPEN_PROJECTS = 'Nenhum projeto aberto.';
export const NO_CLIENT = 'Sem cliente';

/** The add lines' first proposals: the palette's sixth colour for clients, its fifth for projects. */
export const FIRST_CLIENT_COLOR = '#3b9eff';
export const FIRST_PROJECT_COLOR = '#12a594';

export const duplicateClientText = (name: string) => `Já existe um cliente chamado “${name}”`;

export const deleteClientText = (name: string) =>
  `Excluir ${name}? As tarefas e projetos dele continuam existindo, só ficam sem cliente.`;

export const deleteProjectText = (name: string) =>
  `Excluir ${name}? As tarefas continuam, só ficam sem projeto. Se quiser só tirar da frente, use Arquivar.`;

export const openProjectsText = (n: number) => (n === 1 ? '1 projeto aberto' : `${n} projetos abertos`);
