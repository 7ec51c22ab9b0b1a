// What a page shows until the part of the app that fills it arrives.

import type { PageId } from '../store/types';
import { pageLabel } from './pages';

const PAGE_PLANS: Record<Exclude<PageId, 'settings'>, string> = {
  home: 'Aqui vai ficar o resumo do seu dia: o que está rodando, o tempo de hoje e da semana, os prazos e os to-dos de hoje.',
  tasks: 'Aqui vão ficar suas tarefas em Kanban, Lista, Tabela e Calendário, com filtros e o painel de cada tarefa.',
  todos: 'Aqui vão ficar seus to-dos rápidos, agrupados por quando vencem.',
  calendar: 'Aqui vai ficar o calendário com seus eventos, os prazos das tarefas e os to-dos, em mês, semana e dia.',
  notes: 'Aqui vão ficar suas notas, com pastas, favoritas e as gravações de reuniões.',
  reports: 'Aqui vão ficar os relatórios: tempo por cliente, estimado × real, retrabalho e exportação em CSV e PDF.',
  projects: 'Aqui vão ficar seus projetos, abertos e arquivados, com as tarefas de cada um.',
  clients: 'Aqui vão ficar seus clientes, com a cor, as tarefas e os projetos de cada um.',
};

export function EmptyPage({ page }: { page: Exclude<PageId, 'settings'> }) {
  return (
    <div className="page-view">
      <header className="page-header">
        <h1 className="page-title">{pageLabel(page)}</h1>
      </header>
      <EmptyState text={PAGE_PLANS[page]} />
    </div>
  );
}

export function EmptyState({ text }: { text: string }) {
  return (
    <div className="empty-state">
      <p className="empty-state-title">Em breve</p>
      <p className="empty-state-text">{text}</p>
    </div>
  );
}
