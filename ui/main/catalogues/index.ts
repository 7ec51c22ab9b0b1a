// The "Clientes" and "Projetos" pages, bound to a main store, and the confirmation they share.

import './catalogues.css';

import { createElement, type ComponentType } from 'react';

import type { MainStoreApi } from '../store';
import { ClientsPage } from './ClientsPage';
import { ProjectsPage } from './ProjectsPage';

export function cataloguePages(store: MainStoreApi): { clients: ComponentType; projects: ComponentType } {
  return {
    clients: () => createElement(ClientsPage, { store }),
    projects: () => createElement(ProjectsPage, { store }),
  };
}

export { ClientsPage, ProjectsPage };
export { AddLine } from './AddLine';
export { ColorChoice } from './ColorChoice';
export { ConfirmDialog, type ConfirmDialogProps } from './ConfirmDialog';
export { DeleteButton } from './DeleteButton';
export { InlineName } from './InlineName';
export { colorAfter, countText } from './rules';
