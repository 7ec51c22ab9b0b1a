// Settings › "Tarefas": the deadline's end of day, the board's columns, task types, tags and
// programs, bound to a main store.

import './workflow.css';

import { createElement, type ComponentType } from 'react';

import type { MainStoreApi } from '../../store';
import { ColumnsSection } from './ColumnsSection';
import { EndOfDaySection } from './EndOfDaySection';
import { ProgramsSection } from './ProgramsSection';
import { TagsSection } from './TagsSection';
import { TypesSection } from './TypesSection';

export function workflowSections(store: MainStoreApi): ComponentType[] {
  return [EndOfDaySection, ColumnsSection, TypesSection, TagsSection, ProgramsSection].map(
    (Section) => () => createElement(Section, { store }),
  );
}

export { ColumnsSection, EndOfDaySection, ProgramsSection, TagsSection, TypesSection };
export { parseTimeOfDay } from './time';
