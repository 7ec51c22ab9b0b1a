import '../shared/theme.css';
import './app.css';

import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';

import { exposeBridge, isDesktop } from '../shared/bridge';
import { App } from './App';

exposeBridge();

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App desktop={isDesktop()} />
  </StrictMode>,
);
