export { CliIntegrationTab } from "./CliIntegrationTab";
